#pragma once

#include <QString>

class QWidget;

// Confirmations in the program's own words: a modal question with the buttons "OK" and
// "Cancelar" (Cancel is the default and answers Escape). True for OK.
bool confirmOkCancel(const QString &question, QWidget *parent = nullptr);

// The same with "Sim" and "Não" ("Não" is the default). True for "Sim".
bool confirmYesNo(const QString &question, QWidget *parent = nullptr);

// The busy cursor for the life of the object, whatever way the work under it ends (an exception
// included).
class TCursorOcupado
{
public:
    TCursorOcupado();
    ~TCursorOcupado();
    TCursorOcupado(const TCursorOcupado &) = delete;
    TCursorOcupado &operator=(const TCursorOcupado &) = delete;
};
