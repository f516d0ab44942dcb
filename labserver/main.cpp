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
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>
#include <pthread.h>

namespace {

// Prints the message to standard error with the program name as prefix and gives 2, the exit
// status main returns for every refused option or caught exception.
int fail(const QString &message)
{
    std::fprintf(stderr, "labserver: %s\n", message.toUtf8().constData());
    return 2;
}

} // namespace

// Settings are layered: the defaults in LabServerOptions, then the settings file, then
// command-line options. The one-shot modes (adding an account, publishing, building a package) run
// after all of that and exit before any server starts.
int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM are taken by the main thread only (sigwait below), so every thread made
    // from here on inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a connection the peer has closed fails with an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("labserver"));
    QCoreApplication::setApplicationVersion(labServerVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The reference Lumivista order server: customer accounts, orders, file uploads, program and\n"
        "catalog updates, over the HTTP protocol of docs/protocol.md. Settings come from the settings\n"
        "file (section [labserver]: address, port, admin_port, data_dir, and the limits below by their\n"
        "option names with '_' for '-', e.g. max_per_address) and are overridden by the options below.\n\n"
        "Add or reset an account (the password is read from the first line of standard input):\n"
        "  labserver --data-dir DIR --add-account CODE --name NAME --seller SELLER < password.txt\n\n"
        "Publish program files (offered by ListUpdates with the time of publishing):\n"
        "  labserver --data-dir DIR --publish FILE [--publish FILE ...]\n\n"
        "Build a catalog package into DIR/catalog/NAME.json from catalog data files (SQL INSERTs),\n"
        "read against the client database's schema:\n"
        "  labserver --data-dir DIR --make-package NAME --schema lumivista.sql \\\n"
        "            --package-version V_DB,V_DADOS [--package-from V_DB,V_DADOS] DATA.sql ..."));
    // For --help and --version, process() prints and exits on its own.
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
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("The store: postgresql://USER@HOST:PORT/DB for a PostgreSQL database several labserver processes\n"
                       "share (with one shared --data-dir); default labserver.db in the data folder."),
        QStringLiteral("url"));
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
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Serve HTTPS with this certificate chain (PEM); needs --key."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("The certificate's private key (PEM)."),
                                 QStringLiteral("file"));
    const QCommandLineOption partialAge(QStringLiteral("partial-max-age"),
                                        QStringLiteral("Remove partial uploads untouched for this many seconds (default 259200, 3 days)."),
                                        QStringLiteral("s"));
    parser.addOptions({cert, key, partialAge});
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
    // Limits: option, what it bounds, its target, the smallest and largest value; timeouts in
    // seconds (fractions allowed).
    LabServerOptions opt;
    // One entry per numeric limit, used by both the settings-file pass and the command-line pass
    // so they share names, targets and bounds. seconds marks a value given in seconds but kept in
    // milliseconds in its target.
    struct Limit
    {
        QCommandLineOption option;
        int *target;
        int min, max;
        bool seconds;
    };
    LabConnectionLimits &cl = opt.limits;
    LabThrottleLimits &tl = opt.logins;
    // Every limit option takes a value shown as n in the help.
    auto limit = [](const char *name, const QString &help) {
        return QCommandLineOption(QLatin1String(name), help, QStringLiteral("n"));
    };
    // The targets point into opt, so both passes write straight into the options handed to
    // LabServer. Bounds are in the target's unit: header-timeout's 1..3600000 ms runs from 0.001 s
    // to one hour.
    const std::vector<Limit> limits{
        {limit("threads", QStringLiteral("Requests answered at once (default 32).")), &cl.threads, 1, 1024, false},
        {limit("max-connections", QStringLiteral("Open connections in all (default 512).")), &cl.maxConnections, 1, 900, false},
        {limit("max-per-address", QStringLiteral("Open connections from one client address (default 16).")),
         &cl.maxPerAddress, 1, 900, false},
        {limit("header-timeout", QStringLiteral("Seconds a request may take to send its headers (default 5).")),
         &cl.headerTimeoutMs, 1, 3600000, true},
        {limit("idle-timeout", QStringLiteral("Seconds a kept-alive connection may wait for its next request (default 5).")),
         &cl.idleTimeoutMs, 1, 3600000, true},
        {limit("read-timeout", QStringLiteral("Seconds without a byte of a request body before it is broken off (default 30).")),
         &cl.readTimeoutMs, 1, 3600000, true},
        {limit("write-timeout", QStringLiteral("Seconds without a byte of an answer taken before it is broken off (default 30).")),
         &cl.writeTimeoutMs, 1, 3600000, true},
        {limit("stop-grace", QStringLiteral("Seconds answers in flight may take to finish at a stop (default 3).")),
         &cl.stopGraceMs, 0, 60000, true},
        {limit("max-header-bytes", QStringLiteral("Bytes of a request line and headers (default 16384).")), &cl.maxHeaderBytes,
         1024, 1 << 20, false},
        {limit("max-header-lines", QStringLiteral("Lines of a request line and headers (default 64).")), &cl.maxHeaderLines, 8,
         10000, false},
        {limit("login-failures", QStringLiteral("Failed logins for one account before its logins are held (default 5).")),
         &tl.accountFailures, 1, 1 << 30, false},
        {limit("address-failures", QStringLiteral("Failed logins from one address before its logins are held (default 20).")),
         &tl.addressFailures, 1, 1 << 30, false},
        {limit("max-login-hold", QStringLiteral("Longest hold in seconds after failed logins (default 900).")),
         &tl.maxHoldSeconds, 1, 86400, false},
    };
    for (const Limit &l : limits)
        parser.addOption(l.option);
    parser.addOptions({database, loginsLeft, config, address, port, adminPort, dataDir, addAccount, name, seller, delay, delayMethod,
                       uploadLimit, uploadMode, arquivosOkFalse, failMethod, refuse, hold});
    // Unknown options or a missing option value make process() print an error and exit; numeric
    // ranges are checked further down.
    parser.process(app);
    // Positional arguments are data files for --make-package only; with any other mode they are
    // refused.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(makePackage))
        return fail(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));

    // Without --config, labserver.ini in the current folder is read only if it exists; a named
    // file that is missing is an error.
    QString configFile = parser.value(config);
    if (configFile.isEmpty() && QFileInfo::exists(QStringLiteral("labserver.ini")))
        configFile = QStringLiteral("labserver.ini");
    if (!configFile.isEmpty()) {
        if (!QFileInfo::exists(configFile))
            return fail(QStringLiteral("no settings file %1").arg(configFile));
        QSettings s(configFile, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("labserver"));
        // Each setting falls back to the value opt already holds, so absent keys keep the
        // defaults.
        opt.address = s.value(QStringLiteral("address"), opt.address).toString();
        opt.port = s.value(QStringLiteral("port"), opt.port).toInt();
        opt.adminPort = s.value(QStringLiteral("admin_port"), opt.adminPort).toInt();
        opt.dataDir = s.value(QStringLiteral("data_dir"), opt.dataDir).toString();
        opt.database = s.value(QStringLiteral("database"), opt.database).toString();
        for (const Limit &l : limits) {
            // The settings key is the option's first name with '-' turned into '_', so
            // max-per-address is read as max_per_address.
            const QString key = l.option.names().first().replace(QLatin1Char('-'), QLatin1Char('_'));
            if (s.contains(key))
                *l.target = l.seconds ? int(s.value(key).toDouble() * 1000) : s.value(key).toInt();
        }
        opt.certFile = s.value(QStringLiteral("cert"), opt.certFile).toString();
        opt.keyFile = s.value(QStringLiteral("key"), opt.keyFile).toString();
        opt.partialMaxAgeSeconds = s.value(QStringLiteral("partial_max_age"), opt.partialMaxAgeSeconds).toLongLong();
    }
    // Command-line options override the settings file from here on.
    if (parser.isSet(cert))
        opt.certFile = parser.value(cert);
    if (parser.isSet(key))
        opt.keyFile = parser.value(key);
    // Having only one of the two set, from either source, is refused.
    if (opt.certFile.isEmpty() != opt.keyFile.isEmpty())
        return fail(QStringLiteral("--cert and --key go together"));
    // The option must be a whole number of seconds, at least 1.
    if (parser.isSet(partialAge)) {
        bool ok = false;
        opt.partialMaxAgeSeconds = parser.value(partialAge).toLongLong(&ok);
        if (!ok || opt.partialMaxAgeSeconds < 1)
            return fail(QStringLiteral("--partial-max-age takes a number of seconds"));
    }
    // When the option is absent, target keeps its default or settings value. A value that is not
    // an integer or lies outside min..max returns false without writing.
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
    if (parser.isSet(database))
        opt.database = parser.value(database);
    // Unlike port, admin-port also accepts -1; the admin line below is printed only when
    // server.adminPort() is 0 or more. All four checks share one message, and the first failure
    // skips the rest.
    if (!intOption(port, opt.port, 0, 65535) || !intOption(adminPort, opt.adminPort, -1, 65535)
        || !intOption(delay, opt.faults.delayMs, 0, 600000)
        || !intOption(loginsLeft, opt.faults.loginsLeft, -1, 1 << 30))
        return fail(QStringLiteral("a numeric option is out of range (see --help)"));
    // A set option is parsed as a double so that seconds may be fractional. The range test then
    // runs for every limit, set or not, so values from the settings file are checked here too.
    // --header-timeout 0.25 gives lround(250.0) = 250 ms, --threads 2.9 gives int(2.9) = 2, and
    // --stop-grace 0 passes because its least value is 0.
    for (const Limit &l : limits) {
        if (parser.isSet(l.option)) {
            bool ok = false;
            const double v = parser.value(l.option).toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("--%1 takes a number").arg(l.option.names().first()));
            *l.target = l.seconds ? int(std::lround(v * 1000)) : int(v);
        }
        if (*l.target < l.min || *l.target > l.max)
            return fail(QStringLiteral("--%1 is out of range (see --help)").arg(l.option.names().first()));
    }
    // Both are empty when the options are absent.
    opt.faults.delayMethod = parser.value(delayMethod);
    opt.faults.failMethod = parser.value(failMethod);
    if (parser.isSet(uploadLimit)) {
        bool ok = false;
        // Zero is accepted; a negative or non-numeric count is refused.
        opt.faults.uploadLimit = parser.value(uploadLimit).toLongLong(&ok);
        if (!ok || opt.faults.uploadLimit < 0)
            return fail(QStringLiteral("--upload-limit takes a byte count"));
    }
    // Only 'drop' changes the mode. 'refuse' keeps the value opt already holds, and any other word
    // is refused.
    if (parser.isSet(uploadMode)) {
        if (parser.value(uploadMode) == QLatin1String("drop"))
            opt.faults.uploadMode = LabFaults::UploadMode::Drop;
        else if (parser.value(uploadMode) != QLatin1String("refuse"))
            return fail(QStringLiteral("--upload-limit-mode is 'refuse' or 'drop'"));
    }
    // These flags are true only when given on the command line; the settings file cannot set them.
    opt.faults.arquivosOkFalse = parser.isSet(arquivosOkFalse);
    opt.faults.refuseConnections = parser.isSet(refuse);
    opt.faults.holdUploads = parser.isSet(hold);

    // Anything thrown while opening the store, publishing, building a package or starting the
    // server ends in fail(), exit status 2.
    try {
        // Only the first line of standard input becomes the password, without its line end. The
        // store opens the same location the server would use, and the LabStore is destroyed when
        // this block returns.
        if (parser.isSet(addAccount)) {
            QTextStream in(stdin);
            const QString password = in.readLine();
            LabStore store(LabServer::storeLocation(opt));
            store.setAccount(parser.value(addAccount), password, parser.value(name), parser.value(seller));
            std::printf("labserver: account %s saved\n", parser.value(addAccount).toUtf8().constData());
            return 0;
        }

        // Publishing and package building can share one run: every --publish file is copied first,
        // then the package is built, and the server is not started.
        if (parser.isSet(publish) || parser.isSet(makePackage)) {
            const QString dir = LabServer::ensureDataDir(opt.dataDir);
            for (const QString &file : parser.values(publish))
                std::printf("labserver: published %s\n",
                            LabPackage::publishProgramFile(dir, file).toUtf8().constData());
            if (parser.isSet(makePackage)) {
                const QString packageName = parser.value(makePackage);
                // Splits on commas and trims each part, so " 12 , 7 " gives {"12", "7"}; one part
                // or three parts give nullopt.
                auto versions = [&](const QCommandLineOption &o) -> std::optional<LabPackage::Versions> {
                    const QStringList v = parser.value(o).split(QLatin1Char(','));
                    if (v.size() != 2)
                        return std::nullopt;
                    return LabPackage::Versions{v[0].trimmed(), v[1].trimmed()};
                };
                const auto version = versions(packageVersion);
                // --package-from is optional, but once given it must parse like --package-version.
                const auto from = parser.isSet(packageFrom) ? versions(packageFrom) : std::nullopt;
                if (!version || (parser.isSet(packageFrom) && !from))
                    return fail(QStringLiteral("--package-version and --package-from take V_DB,V_DADOS"));
                if (!parser.isSet(schema) || parser.positionalArguments().isEmpty())
                    return fail(QStringLiteral("--make-package needs --schema and at least one data file"));
                // The name must not be empty, contain '/' or start with '.', so the target is a
                // file directly inside catalog/.
                if (packageName.isEmpty() || packageName.contains(QLatin1Char('/')) || packageName.startsWith(QLatin1Char('.')))
                    return fail(QStringLiteral("--make-package takes a plain name"));
                QFile schemaFile(parser.value(schema));
                if (!schemaFile.open(QIODevice::ReadOnly))
                    return fail(QStringLiteral("cannot read %1").arg(parser.value(schema)));
                // The schema is read as UTF-8; the data files are passed by their paths as given.
                const QString text = LabPackage::makeCatalogPackage(QString::fromUtf8(schemaFile.readAll()),
                                                                    parser.positionalArguments(), *version, from);
                // With NAME base the file is catalog/base.json under the folder ensureDataDir
                // returned.
                const QString target = dir + QStringLiteral("/catalog/") + packageName + QStringLiteral(".json");
                LabPackage::writeFileAtomically(target, text.toUtf8());
                std::printf("labserver: catalog package %s\n", target.toUtf8().constData());
            }
            return 0;
        }

        // The address line reports server.port() read after start(), so with --port 0 it shows the
        // port actually picked.
        LabServer server(opt);
        server.start();
        std::printf("labserver %s listening on %s://%s:%d/datasnap/rest/TfrmServerMethods/\n",
                    labServerVersion().toUtf8().constData(), server.tls() ? "https" : "http",
                    opt.address.toUtf8().constData(), server.port());
        if (server.adminPort() >= 0)
            std::printf("labserver admin on http://127.0.0.1:%d/admin/\n", server.adminPort());
        std::printf("labserver data in %s\n", server.dataDir().toUtf8().constData());
        // describe() keeps a PostgreSQL password in the location out of standard output.
        std::printf("labserver store %s\n", LabStore::describe(LabServer::storeLocation(opt)).toUtf8().constData());
        // Flushed so that a process reading the output through a pipe sees these lines at once,
        // not when the buffer fills.
        std::fflush(stdout);

        // Blocks until SIGINT or SIGTERM arrives. This works because both signals were blocked in
        // every thread at the start, so neither runs its default action of ending the process.
        int sig = 0;
        sigwait(&stopSignals, &sig);
        std::fprintf(stderr, "labserver: stopping\n");
        // stop() runs while the server object is still in scope; main then returns 0.
        server.stop();
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
