#include "Clock.h"
#include "ConnectionCheckCommand.h"
#include "DatabaseSetup.h"
#include "PictureLoader.h"
#include "ProgramFolder.h"
#include "RunAside.h"
#include "SingleInstance.h"
#include "TempHousekeeping.h"
#include "uAppearance.h"
#include "uDMClient.h"
#include "uLibClient.h"
#include "uLogin.h"
#include "uMain.h"
#include "uSession.h"
#include "uStartup.h"
#include "uStyle.h"
#include "uBuiltInTabs.h"
#include "uTemplateFichas.h"
#include "uTools.h"
#include "uTraducoes.h"
#include "uSendManager.h"
#include "uSendQueue.h"
#include "uUpdateApp.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>
#include <QIcon>
#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // Qt takes the first thread that uses it for its main thread: claim it here, before any other
    // thread starts.
    QThread::currentThread();
    // The program folder is the executable's. The local database is held open for the whole run,
    // attached on a thread of its own while the application object is made, the splash paints and
    // the customer is logged in (DatabaseSetup.h).
    ProgramFolder::set(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath());
    // For a laboratory's support: the way to the server step by step, without any window.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--check-connection") == 0) {
            QCoreApplication app(argc, argv);
            return runConnectionCheckCommand();
        }
    LocalDatabase::DatabaseHold databaseHold;

    QApplication app(argc, argv);
    // Decoding a picture loads Qt's image plug-ins, which only the finished application object
    // may do: the banner starts decoding now, while the style, the splash and the login go on.
    preloadBanner();
    QApplication::setApplicationName(QStringLiteral("Lumivista"));
    QApplication::setWindowIcon(QIcon(loadResourceBitmap(QStringLiteral("logo_mark"))));
    // The program ends through the main window's guarded close, a logoff or a restart request,
    // never because some window happened to be the last one visible.
    QApplication::setQuitOnLastWindowClosed(false);
    // How much memory one picture may take while it is decoded (browser, prints, previews).
    PictureLoader::setMemoryLimit(qint64(getPictureMemoryLimitMB()) << 20);
    // The standard dialogs (folders, files) speak the customer's language.
    loadQtTranslations();

    installStyleHooks();
    registerBuiltInTabs();

    // Long-lived parts of the user interface; destroyed in reverse order after the event loop.
    std::unique_ptr<TdmClient> catalog;
    std::unique_ptr<TfMain> fMain;
    std::unique_ptr<TfSendManager> fSendManager;

    TStartupSteps steps;
    steps.isUniqueInstance = [] { return isUniqueInstance(); };
    steps.showMessage = [](const QString &m) { TLibClient::msgLumivista(m); };
    steps.loadDirect2D = [] { loadDirect2D(); };
    steps.loadStyle = [] { loadStyle(); };
    steps.showSplash = [] { showSplash(); };
    steps.setSplashStatus = [](const QString &s) { setSplashStatus(s); };
    steps.closeSplash = [] { closeSplash(); };
    // A new installation gets its (empty) local database here. An existing one is being attached
    // by the hold meanwhile; it gets the columns later versions added just before its first use,
    // once that attachment is done (two attachments made at the same moment in one process can
    // stall the engine for a second).
    steps.prepareDatabase = [] {
        if (!LocalDatabase::exists())
            LocalDatabase::createIfMissing();
    };
    // The remembered session logs in by itself; otherwise the login window asks.
    steps.login = [] { return TfLogin::Execute(); };
    // The program files and the catalog are brought up to date here; after a program update the
    // customer starts the program again (it never restarts itself).
    TUpdateUi updateUi;
    updateUi.message = [](const QString &m) { TLibClient::msgLumivista(m); };
    updateUi.showSplash = [] { showSplash(); };
    // A catalog of thousands of rows reports every row: the splash is repainted at most every
    // 50 ms, which the eye cannot tell from every row.
    updateUi.setSplashStatus = [painted = std::make_shared<QElapsedTimer>()](const QString &s) {
        if (painted->isValid() && painted->elapsed() < 50)
            return;
        painted->start();
        setSplashStatus(s);
    };
    updateUi.closeSplash = [] { closeSplash(); };
    updateUi.terminateApplication = [] { QCoreApplication::quit(); };
    TUpdateApp::setUi(updateUi);
    // The catalog check is the first use of the local database after the one held from the start.
    steps.updateNow = [&](bool &restart) {
        databaseHold.waitUntilAttached();
        LocalDatabase::createIfMissing();
        TUpdateApp::UpdateNow(restart);
    };
    // Folders of orders the laboratory confirmed long ago, and left-overs of earlier runs: removed
    // aside, since a day of large orders can be gigabytes, while the splash keeps painting.
    steps.cleanTempFolder = [&] {
        databaseHold.waitUntilAttached();
        const QDateTime now = clockNow();
        runAside([&] { TempHousekeeping::clean(TempHousekeeping::Mode::Expired, now, getTempKeepDays()); });
    };
    steps.createCatalog = [&] {
        catalog = std::make_unique<TdmClient>();
        dmClient = catalog.get();
    };
    steps.createMainWindow = [&] {
        TShellServices services;
        services.terminateApplication = [] { QCoreApplication::quit(); };
        services.customerCode = [] { return TActiveSession::Session().DadosCliente().Codigo(); };
        services.customerName = [] { return TActiveSession::Session().DadosCliente().Nome(); };
        services.doLogoff = [] { TActiveSession::Session().doLogoff(); };
        services.closeSession = [] { TActiveSession::Close(); };
        fMain = std::make_unique<TfMain>(services);
    };
    // The send queue's window, hidden; the main window follows its queue (count, indicator).
    steps.createSendManager = [&] {
        TfSendManager::Services services;
        services.showMainWindow = [&] {
            if (fMain) {
                fMain->show();
                fMain->raise();
            }
        };
        services.terminateApplication = [] { QCoreApplication::quit(); };
        fSendManager = std::make_unique<TfSendManager>(services);
        fMain->setSendQueue(&fSendManager->queue());
    };
    // The binding sheets: installed as the drawing of every binding's GerarFicha.
    steps.createSheetForm = [] { instalarFichas(); };
    steps.runEventLoop = [&] {
        fMain->showMaximized();
        // bench/run times the start-up to the shown main window: with this variable the program
        // leaves as soon as the window is up.
        if (qEnvironmentVariableIsSet("LUMIVISTA_QUIT_WHEN_SHOWN"))
            QTimer::singleShot(0, qApp, [] {
                startupMark("window shown");
                QCoreApplication::quit();
            });
        return QApplication::exec();
    };

    const TStartupResult result = runStartup(steps);
    if (fSendManager) {
        // Stops the pool manager (a sender is interrupted at its next file boundary); the main
        // window still shows the queue's last indicator change meanwhile.
        fSendManager->queue().shutdown();
        if (fMain)
            fMain->setSendQueue(nullptr);
        fSendManager.reset();
    }
    fMain.reset();
    dmClient = nullptr;
    return result.exitCode;
}
