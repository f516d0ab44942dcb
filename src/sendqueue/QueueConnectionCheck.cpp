/*
 * Runs the connection check with the given credentials and current settings, after adding how much
 * the send queue still holds and the upload cap now in force, and returns the rendered report with
 * its overall result.
 */
#include "QueueConnectionCheck.h"

#include "ConnectionCheck.h"
#include "LvError.h"
#include "SendLimits.h"
#include "uDSConnFactory.h"
#include "uSendQueue.h"

TRelatorioConexao verificarConexaoAtual(const QString &user, const QString &password,
                                        const std::function<void(const QString &)> &aoPasso)
{
    TVerificacaoConexao v;
    v.params = TDSConnFactory::params(user, password);
    try {
        const TPendenciasEnvio p = pendenciasEnvio();
        v.pedidosFila = p.pedidos;
        v.bytesFila = p.bytes;
    } catch (const ELumivista &e) {
        // The local database cannot be read here: no estimate, and the step says why.
        v.erroFila = e.message();
    } catch (const std::exception &e) {
        v.erroFila = QString::fromUtf8(e.what());
    }
    // A cap that cannot be read goes into the check as 0.
    try {
        v.limiteBps = regimeEnvioAgora().limiteBps;
    } catch (const std::exception &) {
        v.limiteBps = 0;
    }
    if (aoPasso)
        v.aoConcluirPasso = [&](const TPassoVerificacao &s) {
            TResultadoVerificacao um;
            um.passos.push_back(s);
            const QString t = textoRelatorio(um);
            // Each finished step is rendered as a one-step report; searching back from the
            // second-to-last character drops the report's final line and keeps everything through
            // the newline before it.
            aoPasso(t.left(t.lastIndexOf(QLatin1Char('\n'), -2) + 1));
        };
    const TResultadoVerificacao r = verificarConexao(v);
    return {textoRelatorio(r), r.ok()};
}
