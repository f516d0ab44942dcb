#pragma once

#include "LabConnections.h"
#include "LabFaults.h"
#include "LabThrottle.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LabStore;
namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

QString labServerVersion();

struct LabServerOptions
{
    QString address = QStringLiteral("127.0.0.1");
    int port = 300;      // 0: any free port
    int adminPort = -1;  // the loopback admin endpoint: -1 off, 0 any free port
    QString dataDir = QStringLiteral("labserver-data");
    QString database;    // the store (see LabStore); empty: labserver.db in the data folder
    LabConnectionLimits limits; // workers, connection caps, timeouts, header limits
    LabThrottleLimits logins;   // failed logins tolerated per account and per address
    LabFaults faults;
};

// The reference order server: answers the thirteen server methods of docs/protocol.md over
// HTTP, keeps accounts and orders in its store (an SQLite file in the data folder, or a PostgreSQL
// database several servers share) and the uploaded files in one folder per order inside its data
// folder (which those servers share too):
//   labserver.db   accounts (salted hashes only), orders, items (without a PostgreSQL store)
//   orders/N/      files of order N ("<item>_<name>"), binding sheets "ficha1.png", "ficha2.png"
//   updates/       program files offered by ListUpdates and DownloadFile
//   catalog/       catalog data packages (*.json) offered by DownloadUpdate
class LabServer
{
public:
    explicit LabServer(LabServerOptions options); // opens the data folder; throws std::runtime_error
    ~LabServer();
    LabServer(const LabServer &) = delete;
    LabServer &operator=(const LabServer &) = delete;

    // Creates the data folder and its sub-folders; answers its absolute path.
    static QString ensureDataDir(const QString &dir);
    // Where the store of these options is (creates the data folder).
    static QString storeLocation(const LabServerOptions &options);

    void start(); // binds and serves on background threads; throws std::runtime_error
    void stop();

    int port() const { return m_port; }
    int adminPort() const { return m_adminPort; }
    QString dataDir() const { return m_dataDir; }
    LabStore &store() { return *m_store; }

    LabFaults faults() const;
    void setFaults(const LabFaults &faults);

    // One line per call (never credentials); stderr unless replaced.
    void setLogSink(std::function<void(const QString &)> sink);

private:
    struct Listener;
    void setupRoutes(httplib::Server &http);
    void setupAdmin(httplib::Server &http);
    void startListening();
    void stopListening();
    void log(const QString &line);
    // The account proven by the request's credentials (checked once, before its body is read).
    static QString authenticatedUser();
    void handleCall(const QString &method, const QString &user, const QByteArray &body,
                    httplib::Response &res);
    void handleUpload(const httplib::Request &req, httplib::Response &res,
                      const httplib::ContentReader &reader);
    void countCall(const QString &method);
    bool takeLogin(); // the loginsLeft fault

    LabServerOptions m_options;
    QString m_dataDir;
    std::unique_ptr<LabStore> m_store;
    int m_port = 0;
    int m_adminPort = -1;

    mutable std::mutex m_faultsMutex;
    LabFaults m_faults;
    std::condition_variable m_holdCv;
    int m_held = 0;
    bool m_stopping = false;

    LabThrottle m_throttle;
    std::mutex m_listenMutex;
    std::unique_ptr<LabConnections> m_connections;
    bool m_listening = false;
    std::unique_ptr<Listener> m_admin;

    std::mutex m_logMutex;
    std::function<void(const QString &)> m_logSink;
    std::map<QString, int> m_calls;
};
