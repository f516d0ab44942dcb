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
#include <set>
#include <thread>
#include <vector>

class LabStore;
struct LabItem;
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
    QString certFile;    // with keyFile: serve HTTPS with this certificate chain (PEM)
    QString keyFile;     // the certificate's private key (PEM)
    qint64 partialMaxAgeSeconds = 72 * 3600; // partial uploads untouched this long are removed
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
    bool tls() const { return !m_options.certFile.isEmpty(); }

    // Removes the partial uploads (files and rows) untouched for longer than the setting, and
    // ".upload-*.part" files no row knows of that are as old. Runs at start and periodically.
    void sweepPartials();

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
    // The bytes of this file the server already holds for the item: its size when the item is
    // complete with that digest, the partial upload's length when it is of the same file, else 0
    // (a partial upload of another file is thrown away).
    qint64 heldBytes(int order, const LabItem &item, const QString &fileName, qint64 size, const QString &sha256);
    // One upload (or resume query) of an order item at a time; waits for the one before.
    class ItemLock;
    friend class ItemLock;
    bool takeLogin(); // the loginsLeft fault
    // The holdUploads and holdRegistrations faults: while `held` says so, the calling request
    // waits (counted by /admin/held) until the switch goes off or the server stops.
    void holdWhile(const std::function<bool(const LabFaults &)> &held);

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
    qint64 m_uploadBytes = 0; // body bytes of uploads received, for the resume figures

    std::mutex m_itemsMutex;
    std::condition_variable m_itemsCv;
    std::set<std::pair<int, int>> m_busyItems;

    std::mutex m_sweepMutex;
    std::condition_variable m_sweepCv;
    bool m_sweepStop = false;
    std::thread m_sweeper;
};
