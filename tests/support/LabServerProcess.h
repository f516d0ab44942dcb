#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A real labserver for end-to-end tests: its own process on 127.0.0.1 with an ephemeral port, a
// fresh temporary data folder and one test account, stopped with the object.
//
//   LabServerProcess srv;
//   srv.start();                 // throws std::runtime_error when it cannot start
//   srv.pointProgramAt();        // "servidores.ini" and "Porta" of the current program folder
//   TDSConnFactory f(srv.user(), srv.password());
//   srv.setFaults({{"failMethod", "ArquivosOk"}});   // the fault switches of docs/protocol.md
//
// The test account's password is random; tests never print it.
class LabServerProcess
{
public:
    explicit LabServerProcess(QStringList extraArgs = {});
    ~LabServerProcess();
    LabServerProcess(const LabServerProcess &) = delete;
    LabServerProcess &operator=(const LabServerProcess &) = delete;

    void start();
    void stop();  // SIGTERM and wait
    void kill();  // a server that dies: SIGKILL, no goodbye
    // SIGTERM, then waits at most waitMs; whether the server ended by itself with exit code 0
    // (otherwise it is killed).
    bool terminate(int waitMs);
    bool running() const;

    // Serve the same customers as `other`: its data folder and its test account (for several
    // servers on one shared store). Before start().
    void shareWith(const LabServerProcess &other);

    int port() const { return m_port; }
    int adminPort() const { return m_adminPort; }
    QString dataDir() const; // ends with '/'
    QString log() const;     // what the server logged so far

    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString nome() const { return m_nome; }
    QString vendedor() const { return m_vendedor; }

    // Writes "server01=127.0.0.1" to "servidores.ini" and this port as "Porta" of "lumivista.ini"
    // in the current program folder.
    void pointProgramAt() const;

    void addAccount(const QString &code, const QString &password, const QString &nome = {},
                    const QString &vendedor = {});
    // Merges these switches into the server's faults (see LabFaults); answers them all.
    QJsonObject setFaults(const QJsonObject &faults);
    QJsonObject clearFaults();
    // The order as the server stored it ({"id","status","kind","body","items":[...]}); empty when
    // there is none.
    QJsonObject order(int id);
    void setOrderStatus(int id, const QString &status);
    // Moves the order's creation moment (what MeusPedidos filters and shows as "emissao").
    void setOrderCreated(int id, const QDateTime &created);
    // Waits (at most timeoutMs) until `atLeast` calls are held by the holdUploads or
    // holdRegistrations switch; answers how many are.
    int heldCalls(int atLeast, int timeoutMs = 10000);
    // Calls per method received so far ({"Ping": 3, ...}).
    QJsonObject calls();
    // Body bytes of uploads the server received so far (resumed uploads count only what travelled).
    qint64 uploadBytes();
    // How many orders the server holds (numbered from 1001 without gaps).
    int orderCount();

private:
    QJsonObject admin(const char *method, const QString &path, const QJsonObject &body = {});

    QStringList m_extraArgs;
    QTemporaryDir m_dir;
    QString m_dataDir; // the data folder, when not the own temporary one
    std::unique_ptr<QProcess> m_process;
    int m_port = -1;
    int m_adminPort = -1;
    QString m_user = QStringLiteral("cliente01");
    QString m_password;
    QString m_nome = QStringLiteral("Foto Estúdio Ávila");
    QString m_vendedor = QStringLiteral("João Vendas");
};
