/*
 * Runs the connection check from the command line without any window: it reads the remembered
 * session's credentials, prints the version and the server address, streams each step as the check
 * reports it, then repeats only the report's closing lines and turns the check's result into the
 * exit code.
 */
#include "ConnectionCheckCommand.h"

#include "ProgramFolder.h"
#include "QueueConnectionCheck.h"
#include "SessionFile.h"
#include "uDSConnFactory.h"
#include "uTools.h"

#include <cstdio>

int runConnectionCheckCommand()
{
    const std::optional<SessionRecord> s = SessionFile::read(ProgramFolder::file(LvFiles::kSession));
    std::printf("Lumivista %s: teste de conexão com %s\n", qPrintable(getVersion()),
                qPrintable(TDSConnFactory::params({}, {}).methodsUrl()));
    std::fflush(stdout);
    // With no remembered session, the check runs with empty user and password rather than being
    // skipped.
    const TRelatorioConexao r = verificarConexaoAtual(s ? s->user : QString(), s ? s->password : QString(),
                                                      [](const QString &passo) {
                                                          std::fputs(passo.toUtf8().constData(), stdout);
                                                          std::fflush(stdout);
                                                      });
    // The steps were already printed one by one by the callback, so only the last
    // newline-separated sections of the report are repeated here.
    const QString ultima = r.texto.section(QLatin1Char('\n'), -2) + QLatin1Char('\n');
    std::fputs(ultima.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return r.ok ? 0 : 1;
}
