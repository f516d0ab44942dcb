#pragma once

#include <QString>
#include <functional>

class QLabel;
class QObject;
class QWidget;

// Small pieces many windows need alike.

// Runs `reload` now and again after every change of style (TStyleNotifier), for as long as `owner`
// lives: pictures and colours that depend on the style ("logo" + getIconSuffix()) follow it at once.
void followStyle(QObject *owner, std::function<void()> reload);

// A one-line hint in italics, word-wrapped, for a gesture or a rule the customer could not guess
// ("Recorte manual: Ctrl+arrastar move o recorte; …").
QLabel *makeHint(const QString &text, QWidget *parent = nullptr);

// Escape closes `window` (close(), so its own close rules still apply), wherever the focus is in it.
void closeOnEscape(QWidget *window);
