#pragma once

#include <QString>
#include <functional>

// The connection check as the configuration window's "Testar conexão" and the command line run it:
// the settings as they are now, what the send queue still has to send, the upload cap in force.
// `aoPasso` gets each step's text as it ends (on the calling thread, which is never the interface
// thread). Answers the report and whether every step passed.
struct TRelatorioConexao
{
    QString texto;
    bool ok = false;
};
TRelatorioConexao verificarConexaoAtual(const QString &user, const QString &password,
                                        const std::function<void(const QString &)> &aoPasso = {});
