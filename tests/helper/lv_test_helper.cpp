// A stand-in program for the tests that need a second process:
//   lv_test_helper                 prints what isUniqueInstance answers (copied under chosen names)
//   lv_test_helper wait            sleeps until it is killed
//   lv_test_helper holddb FOLDER   opens the local database of FOLDER, keeps a transaction that
//                                  has written a row open, prints "ready" and sleeps until killed
//   lv_test_helper send FOLDER ID USER
//                                  sends the stored order ID of FOLDER's database with the order
//                                  sender, as the send queue does (the password comes on standard
//                                  input, FOLDER's settings name the server); prints "started" once
//                                  the attempt runs, then "sent" (exit 0) or "failed: MESSAGE" (exit 1)
#include "Database.h"
#include "ProgramFolder.h"
#include "OrderServerLink.h"
#include "SingleInstance.h"
#include "uEnviarPedido.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        pause();
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "holddb") == 0) {
        try {
            ProgramFolder::set(QString::fromLocal8Bit(argv[2]));
            DbTransaction tx;
            tx.exec(QStringLiteral("update PARAMETROS set CONTEUDO = CONTEUDO where PARAMETRO = 'V_DADOS'"));
            std::printf("ready\n");
            std::fflush(stdout);
            pause();
        } catch (const std::exception &e) {
            std::printf("failed: %s\n", e.what());
        }
        return 0;
    }
    if (argc > 4 && std::strcmp(argv[1], "send") == 0) {
        ProgramFolder::set(QString::fromLocal8Bit(argv[2]));
        const QString user = QString::fromLocal8Bit(argv[4]);
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        const QString password = QString::fromUtf8(in.readLine()).trimmed();
        setLoggedInUserCodeProvider([user] { return user; });
        setSendCredentialsProvider([user, password] { return std::make_pair(user, password); });
        TEnviarPedido sender(0, std::atoi(argv[3]), false);
        std::printf("started\n");
        std::fflush(stdout);
        sender.wait();
        if (sender.Status() != seConcluido) {
            std::printf("failed: %s\n", qPrintable(sender.getLastMessage()));
            return 1;
        }
        std::printf("sent\n");
        return 0;
    }
    std::printf("%s\n", isUniqueInstance() ? "unique" : "running");
    return 0;
}
