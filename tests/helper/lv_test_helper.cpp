// A stand-in program for the tests that need a second process:
//   lv_test_helper                 prints what isUniqueInstance answers (copied under chosen names)
//   lv_test_helper wait            sleeps until it is killed
//   lv_test_helper holddb FOLDER   opens the local database of FOLDER, keeps a transaction that
//                                  has written a row open, prints "ready" and sleeps until killed
#include "Database.h"
#include "ProgramFolder.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>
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
    std::printf("%s\n", isUniqueInstance() ? "unique" : "running");
    return 0;
}
