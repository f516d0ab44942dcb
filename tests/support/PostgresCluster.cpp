/*
 * Runs a private PostgreSQL server for tests. unavailable checks for the binaries, the Qt driver
 * and, under root, the postgres account. start lays out the cluster with initdb on its first call,
 * picks a loopback port, then launches the server with pg_ctl; stop shuts it down in immediate
 * mode; createDatabase connects as lab. Every tool goes through run, which switches to the
 * postgres user under root and throws with the tool's output plus the tail of server.log. m_port
 * also marks that initialisation is done, so stop then start reuses the data folder and the port.
 */
#include "PostgresCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of initdb and pg_ctl: on the PATH, or Debian's versioned folder (newest first).
QString serverBinaries()
{
    // A pg_ctl on the PATH only counts when initdb sits in the same folder.
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
    if (!onPath.isEmpty() && QFileInfo::exists(QFileInfo(onPath).absolutePath() + QStringLiteral("/initdb")))
        return QFileInfo(onPath).absolutePath();
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The sort is numeric and descending, so "16" comes before "9" (a string sort would reverse
    // them); a name that is not a number becomes 0 and goes last.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : found) {
        const QString bin = versions.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")) && QFileInfo::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

// Binding port 0 lets the kernel choose a free port. The socket is closed so the server can take
// that port. The answer is 0 when bind or getsockname fails.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

const passwd *serverUser()
{
    // Non-null only under root. Null both when not root and when root has no postgres account, and
    // unavailable tells these two cases apart.
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

} // namespace

QString PostgresCluster::unavailable()
{
    if (serverBinaries().isEmpty())
        return QStringLiteral("PostgreSQL is not installed (initdb, pg_ctl; scripts/install-deps installs postgresql)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver is not installed (scripts/install-deps installs libqt6sql6-psql)");
    if (::geteuid() == 0 && !serverUser())
        return QStringLiteral("running as root without the postgres user the postgresql package creates");
    return {};
}

PostgresCluster::PostgresCluster() : m_bin(serverBinaries()) {}

PostgresCluster::~PostgresCluster()
{
    stop();
}

QString PostgresCluster::run(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    QStringList all = args;
    QString exe = m_bin + QLatin1Char('/') + program;
    // Under root the command becomes: runuser -u postgres -- <tool> <args>.
    if (serverUser()) { // initdb and postgres refuse to run as root
        all = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), exe} + args;
        exe = QStringLiteral("runuser");
    }
    // Output and errors are merged, so the exception text carries both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, all);
    // A timeout, a crash and a non-zero exit are all handled the same way. The process is killed
    // and waited for, so none is left running. Then up to the last 4000 bytes of server.log are
    // added; before the first pg_ctl start that file does not exist and nothing is added.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(5000);
        QFile log(m_dir.path() + QStringLiteral("/server.log"));
        const QString serverLog = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
        throw std::runtime_error((program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll()) + serverLog)
                                     .toStdString());
    }
    return QString::fromUtf8(p.readAll());
}

void PostgresCluster::start()
{
    // A second start while running does nothing.
    if (m_running)
        return;
    if (!m_dir.isValid() || m_bin.isEmpty())
        throw std::runtime_error("PostgreSQL cannot be set up here");
    const QString data = m_dir.path() + QStringLiteral("/data");
    if (m_port == 0) { // the first start lays out the cluster; a restart reuses it and its port
        // The server's user needs to reach its folders inside the temporary one.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir().mkpath(data);
        ::chmod(QFile::encodeName(data).constData(), 0700);
        // Only under root are both folders handed to the postgres user.
        if (const passwd *pw = serverUser()) {
            if (::chown(QFile::encodeName(data).constData(), pw->pw_uid, pw->pw_gid) != 0
                || ::chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("cannot hand the cluster's folder to the postgres user");
        }
        // Trust authentication lets the lab role log in without a password. --no-sync skips
        // flushing the new cluster to disk.
        run(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("lab"),
                                       QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                       QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
        // The port is picked once, after initdb, and kept for every later restart.
        m_port = freeLoopbackPort();
    }
    // -k puts the server's Unix socket in the data folder, and listen_addresses limits TCP to
    // loopback.
    const QString options = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off -c max_connections=40")
                                .arg(m_port)
                                .arg(data);
    // -w with -t 60 makes pg_ctl wait up to 60 seconds until the server accepts connections, so
    // start returns only when it is ready.
    run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-l"), m_dir.path() + QStringLiteral("/server.log"),
                                   QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options,
                                   QStringLiteral("start")});
    m_running = true;
}

void PostgresCluster::stop()
{
    if (!m_running)
        return;
    // The flag is cleared before pg_ctl runs, so a second stop does nothing even when this one
    // throws. Immediate mode ends the server without a checkpoint.
    m_running = false;
    try {
        run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir.path() + QStringLiteral("/data"), QStringLiteral("-m"),
                                       QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    } catch (const std::exception &) {
        // Already gone: nothing left to stop.
    }
}

QString PostgresCluster::createDatabase(const QString &name)
{
    // A unique connection name keeps this connection apart from any other in Qt's connection
    // registry.
    const QString connection = QStringLiteral("pg-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The QSqlDatabase and QSqlQuery live in this block so they are destroyed before
        // removeDatabase, which Qt expects of a connection being removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setUserName(QStringLiteral("lab"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw std::runtime_error("cannot reach the test cluster: " + db.lastError().text().toStdString());
        QSqlQuery q(db);
        // Double quotes keep the name's case as given.
        if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)))
            throw std::runtime_error("cannot create the database: " + q.lastError().text().toStdString());
    }
    QSqlDatabase::removeDatabase(connection);
    return QStringLiteral("postgresql://lab@127.0.0.1:%1/%2").arg(m_port).arg(name);
}
