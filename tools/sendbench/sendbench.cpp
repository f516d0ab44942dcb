// The program's side of bench/send_queue: stores one print order whose items are every file of a
// folder and lets the send queue deliver it to a running labserver, as the program does.
//
//   lv_sendbench PROGRAM_FOLDER FILES_FOLDER USER < password
//
// PROGRAM_FOLDER must hold dbconnections.ini, servidores.ini and lumivista.ini (the script writes
// them); the database is created there when missing. Prints "seconds peak_kib" for the sending
// alone (from the start of the pool manager to the confirmed order) and exits 0 when every file
// arrived.
//
//   lv_sendbench check PROGRAM_FOLDER USER < password
//
// runs the connection check against the server PROGRAM_FOLDER names and prints its measured
// upload rate in bytes per second (exit 1 when a step failed).
#include "ConnectionCheck.h"
#include "Database.h"
#include "DatabaseSetup.h"
#include "ProgramFolder.h"
#include "uDSConnFactory.h"
#include "uEnviarPedido.h"
#include "uSendQueue.h"
#include "uTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "check") {
        std::string secret;
        std::getline(std::cin, secret);
        ProgramFolder::set(QString::fromLocal8Bit(argv[2]));
        TVerificacaoConexao v;
        v.params = TDSConnFactory::params(QString::fromLocal8Bit(argv[3]), QString::fromStdString(secret).trimmed());
        const TResultadoVerificacao r = verificarConexao(v);
        std::printf("%.0f\n", r.bytesPorSegundo);
        return r.ok() ? 0 : 1;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: lv_sendbench PROGRAM_FOLDER FILES_FOLDER USER < password\n");
        return 2;
    }
    std::string line;
    std::getline(std::cin, line);
    const QString user = QString::fromLocal8Bit(argv[3]);
    const QString password = QString::fromStdString(line).trimmed();
    ProgramFolder::set(QString::fromLocal8Bit(argv[1]));
    setSendCredentialsProvider([=] { return std::pair{user, password}; });

    int idPedido = 0;
    try {
        LocalDatabase::createIfMissing();
        QDir files(QString::fromLocal8Bit(argv[2]));
        const QStringList names = files.entryList(QDir::Files, QDir::Name);
        TPedido p(-1);
        p.setNome(QStringLiteral("Bench"));
        p.setPathArq(files.absolutePath() + '/');
        int item = 0;
        for (const QString &n : names)
            p.addItem("I", "I", files.absolutePath() + '/', n, -1, ++item, 1, 12, 3, 1800, 1200, 0, 0, 0, "",
                      "N", "", "", "", "10x15", 8);
        p.Save();
        idPedido = p.IdPedido();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lv_sendbench: %s\n", e.what());
        return 2;
    }

    QElapsedTimer timer;
    TSendQueue queue;
    bool ok = false;
    QTimer poll;
    bool seen = false;
    int retries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The row leaves the queue at the reload after the confirmation; a row in trouble ends it.
        const int rows = queue.model().linhas();
        seen = seen || rows > 0;
        const QString st = queue.model().texto(0, colStatus);
        // A transfer broken off (bench/resume) goes on at once instead of after the minute's hold.
        if (st == StatusEnviarToString(seSemConexao) && retries < 10) {
            ++retries;
            queue.model().setStatus(0, seEmPausa);
            queue.tentarAgora();
            return;
        }
        if ((seen && rows == 0) || st == StatusEnviarToString(seComErro) ||
            st == StatusEnviarToString(seSemConexao)) {
            if (rows > 0)
                std::fprintf(stderr, "lv_sendbench: %s\n", qPrintable(queue.model().texto(0, colMensagem)));
            app.quit();
        }
    });
    timer.start();
    queue.startPoolManager();
    poll.start(20);
    app.exec();
    const double seconds = timer.elapsed() / 1000.0;
    queue.shutdown();
    ok = TPedido(idPedido).Status() == StatusPedido::Enviado;

    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%.3f %ld\n", seconds, ru.ru_maxrss);
    return ok ? 0 : 1;
}
