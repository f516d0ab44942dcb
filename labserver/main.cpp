// labserver: the reference order server. See `labserver --help` and docs/protocol.md.
#include "LabPackage.h"
#include "LabServer.h"
#include "LabStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <optional>
#include <pthread.h>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "labserver: %s\n", message.toUtf8().constData());
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM are taken by the main thread only (sigwait below), so every thread made
    // from here on inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("labserver"));
    QCoreApplication::setApplicationVersion(labServerVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The reference Lumivista order server: customer accounts, orders, file uploads, program and\n"
        "catalog updates, over the HTTP protocol of docs/protocol.md. Settings come from the settings\n"
        "file (section [labserver]: address, port, admin_port, data_dir, threads) and are overridden\n"
        "by the options below.\n\n"
        "Add or reset an account (the password is read from the first line of standard input):\n"
        "  labserver --data-dir DIR --add-account CODE --name NAME --seller SELLER < password.txt\n\n"
        "Publish program files (offered by ListUpdates with the time of publishing):\n"
        "  labserver --data-dir DIR --publish FILE [--publish FILE ...]\n\n"
        "Build a catalog package into DIR/catalog/NAME.json from catalog data files (SQL INSERTs),\n"
        "read against the client database's schema:\n"
        "  labserver --data-dir DIR --make-package NAME --schema lumivista.sql \\\n"
        "            --package-version V_DB,V_DADOS [--package-from V_DB,V_DADOS] DATA.sql ..."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Settings file (default: labserver.ini in the current folder, if present)."),
                                    QStringLiteral("file"));
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("addr"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 300; 0 picks a free one)."),
                                  QStringLiteral("n"));
    const QCommandLineOption adminPort(QStringLiteral("admin-port"),
                                       QStringLiteral("Open the admin endpoint for tests on 127.0.0.1:n (0 picks a free one; default off)."),
                                       QStringLiteral("n"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Data folder (default ./labserver-data)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption threads(QStringLiteral("threads"), QStringLiteral("Connections served at once (default 32)."),
                                     QStringLiteral("n"));
    const QCommandLineOption addAccount(QStringLiteral("add-account"),
                                        QStringLiteral("Add or reset the account, then exit."), QStringLiteral("code"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Trade name of the account being added."),
                                  QStringLiteral("text"));
    const QCommandLineOption seller(QStringLiteral("seller"), QStringLiteral("Salesperson of the account being added."),
                                    QStringLiteral("text"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Fault: wait ms before each answer."),
                                   QStringLiteral("ms"));
    const QCommandLineOption delayMethod(QStringLiteral("delay-method"),
                                         QStringLiteral("Fault: delay only this method's answers."), QStringLiteral("method"));
    const QCommandLineOption uploadLimit(QStringLiteral("upload-limit"),
                                         QStringLiteral("Fault: an upload passing this many bytes is refused or dropped."),
                                         QStringLiteral("bytes"));
    const QCommandLineOption uploadMode(QStringLiteral("upload-limit-mode"),
                                        QStringLiteral("Fault: 'refuse' (answer false, keep nothing; default) or 'drop' (break the connection)."),
                                        QStringLiteral("mode"));
    const QCommandLineOption arquivosOkFalse(QStringLiteral("arquivosok-false"), QStringLiteral("Fault: ArquivosOk answers false."));
    const QCommandLineOption failMethod(QStringLiteral("fail-method"), QStringLiteral("Fault: this method answers 500."),
                                        QStringLiteral("method"));
    const QCommandLineOption refuse(QStringLiteral("refuse-connections"), QStringLiteral("Fault: start without accepting connections."));
    const QCommandLineOption hold(QStringLiteral("hold-uploads"),
                                  QStringLiteral("Fault: complete uploads wait unanswered until released through the admin endpoint."));
    const QCommandLineOption loginsLeft(QStringLiteral("logins-left"),
                                        QStringLiteral("Fault: accept right credentials n more times, then answer 401."),
                                        QStringLiteral("n"));
    const QCommandLineOption publish(QStringLiteral("publish"),
                                     QStringLiteral("Copy a program file into the data folder's updates/, then exit."),
                                     QStringLiteral("file"));
    const QCommandLineOption makePackage(QStringLiteral("make-package"),
                                         QStringLiteral("Build catalog/NAME.json from the data files given as arguments, then exit."),
                                         QStringLiteral("name"));
    const QCommandLineOption schema(QStringLiteral("schema"),
                                    QStringLiteral("The client database's schema (CREATE TABLE statements) for --make-package."),
                                    QStringLiteral("file"));
    const QCommandLineOption packageVersion(QStringLiteral("package-version"),
                                            QStringLiteral("The versions a client holds once the package is applied."),
                                            QStringLiteral("V_DB,V_DADOS"));
    const QCommandLineOption packageFrom(QStringLiteral("package-from"),
                                         QStringLiteral("Serve the package only to clients holding exactly these versions."),
                                         QStringLiteral("V_DB,V_DADOS"));
    parser.addOptions({publish, makePackage, schema, packageVersion, packageFrom});
    parser.addPositionalArgument(QStringLiteral("data"), QStringLiteral("Catalog data files for --make-package."),
                                 QStringLiteral("[DATA.sql ...]"));
    parser.addOptions({loginsLeft, config, address, port, adminPort, dataDir, threads, addAccount, name, seller, delay, delayMethod,
                       uploadLimit, uploadMode, arquivosOkFalse, failMethod, refuse, hold});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(makePackage))
        return fail(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));

    LabServerOptions opt;
    QString configFile = parser.value(config);
    if (configFile.isEmpty() && QFileInfo::exists(QStringLiteral("labserver.ini")))
        configFile = QStringLiteral("labserver.ini");
    if (!configFile.isEmpty()) {
        if (!QFileInfo::exists(configFile))
            return fail(QStringLiteral("no settings file %1").arg(configFile));
        QSettings s(configFile, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("labserver"));
        opt.address = s.value(QStringLiteral("address"), opt.address).toString();
        opt.port = s.value(QStringLiteral("port"), opt.port).toInt();
        opt.adminPort = s.value(QStringLiteral("admin_port"), opt.adminPort).toInt();
        opt.dataDir = s.value(QStringLiteral("data_dir"), opt.dataDir).toString();
        opt.threads = s.value(QStringLiteral("threads"), opt.threads).toInt();
    }
    auto intOption = [&](const QCommandLineOption &o, int &target, int min, int max) {
        if (!parser.isSet(o))
            return true;
        bool ok = false;
        const int v = parser.value(o).toInt(&ok);
        if (!ok || v < min || v > max)
            return false;
        target = v;
        return true;
    };
    if (parser.isSet(address))
        opt.address = parser.value(address);
    if (parser.isSet(dataDir))
        opt.dataDir = parser.value(dataDir);
    if (!intOption(port, opt.port, 0, 65535) || !intOption(adminPort, opt.adminPort, -1, 65535)
        || !intOption(threads, opt.threads, 1, 1024) || !intOption(delay, opt.faults.delayMs, 0, 600000)
        || !intOption(loginsLeft, opt.faults.loginsLeft, -1, 1 << 30))
        return fail(QStringLiteral("a numeric option is out of range (see --help)"));
    opt.faults.delayMethod = parser.value(delayMethod);
    opt.faults.failMethod = parser.value(failMethod);
    if (parser.isSet(uploadLimit)) {
        bool ok = false;
        opt.faults.uploadLimit = parser.value(uploadLimit).toLongLong(&ok);
        if (!ok || opt.faults.uploadLimit < 0)
            return fail(QStringLiteral("--upload-limit takes a byte count"));
    }
    if (parser.isSet(uploadMode)) {
        if (parser.value(uploadMode) == QLatin1String("drop"))
            opt.faults.uploadMode = LabFaults::UploadMode::Drop;
        else if (parser.value(uploadMode) != QLatin1String("refuse"))
            return fail(QStringLiteral("--upload-limit-mode is 'refuse' or 'drop'"));
    }
    opt.faults.arquivosOkFalse = parser.isSet(arquivosOkFalse);
    opt.faults.refuseConnections = parser.isSet(refuse);
    opt.faults.holdUploads = parser.isSet(hold);

    try {
        if (parser.isSet(addAccount)) {
            QTextStream in(stdin);
            const QString password = in.readLine();
            LabStore store(LabServer::ensureDataDir(opt.dataDir) + QStringLiteral("/labserver.db"));
            store.setAccount(parser.value(addAccount), password, parser.value(name), parser.value(seller));
            std::printf("labserver: account %s saved\n", parser.value(addAccount).toUtf8().constData());
            return 0;
        }

        if (parser.isSet(publish) || parser.isSet(makePackage)) {
            const QString dir = LabServer::ensureDataDir(opt.dataDir);
            for (const QString &file : parser.values(publish))
                std::printf("labserver: published %s\n",
                            LabPackage::publishProgramFile(dir, file).toUtf8().constData());
            if (parser.isSet(makePackage)) {
                const QString packageName = parser.value(makePackage);
                auto versions = [&](const QCommandLineOption &o) -> std::optional<LabPackage::Versions> {
                    const QStringList v = parser.value(o).split(QLatin1Char(','));
                    if (v.size() != 2)
                        return std::nullopt;
                    return LabPackage::Versions{v[0].trimmed(), v[1].trimmed()};
                };
                const auto version = versions(packageVersion);
                const auto from = parser.isSet(packageFrom) ? versions(packageFrom) : std::nullopt;
                if (!version || (parser.isSet(packageFrom) && !from))
                    return fail(QStringLiteral("--package-version and --package-from take V_DB,V_DADOS"));
                if (!parser.isSet(schema) || parser.positionalArguments().isEmpty())
                    return fail(QStringLiteral("--make-package needs --schema and at least one data file"));
                if (packageName.isEmpty() || packageName.contains(QLatin1Char('/')) || packageName.startsWith(QLatin1Char('.')))
                    return fail(QStringLiteral("--make-package takes a plain name"));
                QFile schemaFile(parser.value(schema));
                if (!schemaFile.open(QIODevice::ReadOnly))
                    return fail(QStringLiteral("cannot read %1").arg(parser.value(schema)));
                const QString text = LabPackage::makeCatalogPackage(QString::fromUtf8(schemaFile.readAll()),
                                                                    parser.positionalArguments(), *version, from);
                const QString target = dir + QStringLiteral("/catalog/") + packageName + QStringLiteral(".json");
                LabPackage::writeFileAtomically(target, text.toUtf8());
                std::printf("labserver: catalog package %s\n", target.toUtf8().constData());
            }
            return 0;
        }

        LabServer server(opt);
        server.start();
        std::printf("labserver %s listening on http://%s:%d/datasnap/rest/TfrmServerMethods/\n",
                    labServerVersion().toUtf8().constData(), opt.address.toUtf8().constData(), server.port());
        if (server.adminPort() >= 0)
            std::printf("labserver admin on http://127.0.0.1:%d/admin/\n", server.adminPort());
        std::printf("labserver data in %s\n", server.dataDir().toUtf8().constData());
        std::fflush(stdout);

        int sig = 0;
        sigwait(&stopSignals, &sig);
        std::fprintf(stderr, "labserver: stopping\n");
        server.stop();
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
