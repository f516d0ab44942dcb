#include "DatabaseSetup.h"
#include "LvError.h"
#include "ProgramFolder.h"
#include "SingleInstance.h"
#include "uLibClient.h"
#include "uTools.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ProgramFolder::set(QCoreApplication::applicationDirPath());

    if (!isUniqueInstance()) {
        TLibClient::msgLumivista(QStringLiteral("O Lumivista já está em execução."));
        return 0;
    }
    loadDirect2D();

    // A new installation gets its (empty) local database here; an existing one is left alone.
    try {
        LocalDatabase::createIfMissing();
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
        return 1;
    }

    showSplash();
    setSplashStatus(QStringLiteral("Conectando-se ao servidor ..."));
    closeSplash();
    return 0;
}
