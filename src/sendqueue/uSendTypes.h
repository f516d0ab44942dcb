#pragma once

#include <QString>

// The send state of one order in the queue, as its sender reports it. The queue keeps it as its
// ordinal in decimal text ("0" to "6").
enum TStatusEnviar {
    seEnviando = 0,   // the server answered; files are going out
    seEmPausa = 1,    // waiting to be sent (also every row after a reload)
    seComErro = 2,    // registration failed or the files were not confirmed: wait for a reload
    seCancelado = 3,  // never set by a sender
    seConectando = 4, // the attempt has begun
    seSemConexao = 5, // no connection: held for 60 seconds, then tried again
    seConcluido = 6   // the server confirmed every file
};

// "0" for seEnviando … "6" for seConcluido.
QString StatusEnviarToString(TStatusEnviar s);
// The inverse for "0" … "6"; anything else raises ELumivista.
TStatusEnviar StringToStatusEnviar(const QString &s);
