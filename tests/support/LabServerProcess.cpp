/*
 * Runs the labserver executable as a child process and drives it through its admin HTTP port.
 * start launches it on a fixed or server-chosen port, reads its standard output until both the
 * service and admin ports are reported, and then registers the test account. Every later admin
 * call needs the process to be running. stop, terminate and kill all drop the QProcess, so start
 * can launch again and reuse the remembered port. The data folder is the object's own temporary
 * one unless shareWith has set another server's folder.
 */
#include "LabServerProcess.h"

#include "Clock.h"
#include "IniFile.h"
#include "ProgramFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <httplib.h>
#include <stdexcept>
#include <unistd.h>

LabServerProcess::LabServerProcess(QStringList extraArgs) : m_extraArgs(std::move(extraArgs))
{
    // "Pw-" followed by a 64-bit random number written as 16 zero-padded hex digits.
    m_password = QStringLiteral("Pw-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

LabServerProcess::~LabServerProcess()
{
    stop();
}

QString LabServerProcess::dataDir() const
{
    // An empty m_dataDir means the data subfolder of this object's own temporary directory.
    return m_dataDir.isEmpty() ? m_dir.path() + QStringLiteral("/data/") : m_dataDir;
}

// Must come before start, since start registers the copied account on this server.
void LabServerProcess::shareWith(const LabServerProcess &other)
{
    m_dataDir = other.dataDir();
    m_user = other.m_user;
    m_password = other.m_password;
    m_nome = other.m_nome;
    m_vendedor = other.m_vendedor;
}

QString LabServerProcess::log() const
{
    // Reads the stderr file that start appends to; the result is empty when the server has never
    // started.
    QFile f(m_dir.path() + QStringLiteral("/labserver.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool LabServerProcess::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void LabServerProcess::start()
{
    // Does nothing on a running server; the account is not added again.
    if (running())
        return;
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral(LV_LABSERVER_EXE));
    // The server inherits none of the test's open files (a lock the test runner holds, say): a
    // server left behind by a test that was killed then holds nothing but its port.
    m_process->setChildProcessModifier([] {
        // Runs in the child before exec. Descriptors 0 to 2 stay open so the parent can still read
        // the server's standard output.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
    });
    // The same port again after a stop, so that a client's settings stay right.
    const int port = m_port > 0 ? m_port : 0;
    m_process->setArguments(QStringList{QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("--port"), QString::number(port),
                                        QStringLiteral("--admin-port"), QStringLiteral("0"),
                                        QStringLiteral("--data-dir"), dataDir()}
                            + m_extraArgs);
    // Appending keeps the log of earlier runs of the same object, and log() returns all of it.
    m_process->setStandardErrorFile(m_dir.path() + QStringLiteral("/labserver.log"), QIODevice::Append);
    m_process->start();
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("labserver did not start");

    // Output can arrive in pieces, so it is gathered in out and both patterns are matched against
    // all of it on each turn.
    QByteArray out;
    // The service line may say http or https; the admin line must be plain http on 127.0.0.1.
    const QRegularExpression listening(QStringLiteral("listening on https?://[^:]+:(\\d+)/"));
    const QRegularExpression admin(QStringLiteral("admin on http://127\\.0\\.0\\.1:(\\d+)/"));
    QDeadlineTimer deadline(20000);
    for (;;) {
        const QString text = QString::fromUtf8(out);
        const auto l = listening.match(text);
        const auto a = admin.match(text);
        if (l.hasMatch() && a.hasMatch()) {
            m_port = l.captured(1).toInt();
            m_adminPort = a.captured(1).toInt();
            break;
        }
        // Gives up with the log in the message when 20 s have passed, the process has ended, or
        // nothing more arrives in the time left.
        if (deadline.hasExpired() || m_process->state() != QProcess::Running
            || !m_process->waitForReadyRead(int(deadline.remainingTime())))
            throw std::runtime_error("labserver did not report its ports: " + log().toStdString());
        out += m_process->readAllStandardOutput();
    }
    // Each successful start registers the account, including a start after stop.
    addAccount(m_user, m_password, m_nome, m_vendedor);
}

void LabServerProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        // Graceful first: SIGTERM with 15 s to finish, then SIGKILL with 5 s more.
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool LabServerProcess::terminate(int waitMs)
{
    if (!running())
        return false;
    m_process->terminate();
    // True only when the server exits within waitMs, with a normal exit and code 0. A crash or
    // another exit code counts as false even if it ended in time.
    const bool byItself = m_process->waitForFinished(waitMs) && m_process->exitStatus() == QProcess::NormalExit
                          && m_process->exitCode() == 0;
    if (!byItself) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
    return byItself;
}

void LabServerProcess::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
}

void LabServerProcess::pointProgramAt() const
{
    // Uses m_port as it is; before the first start that is -1.
    IniFile::writeString(ProgramFolder::file(QStringLiteral("servidores.ini")), QStringLiteral("Servidores"),
                         QStringLiteral("server01"), QStringLiteral("127.0.0.1"));
    IniFile::writeInteger(ProgramFolder::file(QStringLiteral("lumivista.ini")), QStringLiteral("Servidor"),
                          QStringLiteral("Porta"), m_port);
}

QJsonObject LabServerProcess::admin(const char *method, const QString &path, const QJsonObject &body)
{
    if (!running())
        throw std::runtime_error("labserver is not running");
    // A new client for each call. The 60 s read timeout leaves room for calls that wait on the
    // server side, such as heldCalls.
    httplib::Client client("127.0.0.1", m_adminPort);
    client.set_read_timeout(60, 0);
    const std::string p = path.toStdString();
    // Only the exact string "GET" sends a GET; any other method sends a POST with the body as
    // compact JSON.
    httplib::Result r = std::string(method) == "GET"
                            ? client.Get(p)
                            : client.Post(p, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                          "application/json");
    if (!r)
        throw std::runtime_error("admin call failed: " + p);
    // A 404 becomes an empty object rather than an error; order() and orderCount rely on this to
    // mean "no such order".
    if (r->status == 404)
        return {};
    if (r->status != 200)
        throw std::runtime_error("admin call " + p + " answered " + std::to_string(r->status) + ": " + r->body);
    return QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
}

void LabServerProcess::addAccount(const QString &code, const QString &password, const QString &nome,
                                  const QString &vendedor)
{
    admin("POST", QStringLiteral("/admin/accounts"),
          {{QStringLiteral("code"), code},
           {QStringLiteral("password"), password},
           {QStringLiteral("nome"), nome},
           {QStringLiteral("vendedor"), vendedor}});
}

QJsonObject LabServerProcess::setFaults(const QJsonObject &faults)
{
    return admin("POST", QStringLiteral("/admin/faults"), faults);
}

QJsonObject LabServerProcess::clearFaults()
{
    // setFaults merges, so clearing has to name every switch with the value it should return to.
    return setFaults({{QStringLiteral("delayMs"), 0},
                      {QStringLiteral("delayMethod"), QString()},
                      {QStringLiteral("uploadLimit"), -1},
                      {QStringLiteral("uploadMode"), QStringLiteral("refuse")},
                      {QStringLiteral("arquivosOkFalse"), false},
                      {QStringLiteral("failMethod"), QString()},
                      {QStringLiteral("refuseConnections"), false},
                      {QStringLiteral("holdUploads"), false},
                      {QStringLiteral("holdItem"), 0},
                      {QStringLiteral("uploadDropChance"), 0},
                      {QStringLiteral("loginsLeft"), -1},
                      {QStringLiteral("updateList"), QString()},
                      {QStringLiteral("shortFile"), QString()},
                      {QStringLiteral("catalogText"), QString()},
                      {QStringLiteral("catalogCut"), -1},
                      {QStringLiteral("streamShort"), 0},
                      {QStringLiteral("failSync"), false},
                      {QStringLiteral("breakOrder"), 0}});
}

QJsonObject LabServerProcess::order(int id)
{
    return admin("GET", QStringLiteral("/admin/orders/%1").arg(id));
}

void LabServerProcess::setOrderStatus(int id, const QString &status)
{
    admin("POST", QStringLiteral("/admin/orders/%1/status").arg(id), {{QStringLiteral("status"), status}});
}

void LabServerProcess::setOrderCreated(int id, const QDateTime &created)
{
    admin("POST", QStringLiteral("/admin/orders/%1/created").arg(id),
          {{QStringLiteral("created"), toDelphiDateTime(created)}});
}

int LabServerProcess::heldCalls(int atLeast, int timeoutMs)
{
    // If "held" is missing from the answer, toInt gives 0.
    return admin("GET", QStringLiteral("/admin/held?atLeast=%1&timeoutMs=%2").arg(atLeast).arg(timeoutMs))
        .value(QLatin1String("held"))
        .toInt();
}

QJsonObject LabServerProcess::calls()
{
    return admin("GET", QStringLiteral("/admin/stats")).value(QLatin1String("calls")).toObject();
}

qint64 LabServerProcess::uploadBytes()
{
    return qint64(admin("GET", QStringLiteral("/admin/stats")).value(QLatin1String("uploadBytes")).toDouble());
}

// Asks for 1001, 1002 and so on until the first 404. That takes n + 1 admin calls and stops at the
// first gap.
int LabServerProcess::orderCount()
{
    int n = 0;
    while (!order(1001 + n).isEmpty())
        ++n;
    return n;
}
