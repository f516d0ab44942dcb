#pragma once

#include "LvError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;

// How a connection reaches the order server. Read from the settings when a factory sets up a
// connection, then fixed for that connection's life.
struct TDBXConnectionParams
{
    QString hostName;        // "server01" of "servidores.ini"; "https://host" selects TLS
    int port = 300;          // "Porta" of "lumivista.ini"
    QString scheme;          // "https" selects TLS too ("Protocolo" of "servidores.ini")
    QString caFile;          // authorities to trust for TLS besides none (empty: the system's)
    QString user;            // the customer's code (HTTP Basic user)
    QString password;        // the customer's password (HTTP Basic password)
    QString binVersion;      // sent as the "BinVersion" header
    int connectTimeoutMs = 5000;
    // A call without its whole answer after this long gives up; so does a transfer (upload or
    // download) that moves no byte for this long.
    int callTimeoutMs = 30000;

    // "http://host:port/datasnap/rest/TfrmServerMethods/" (https for an https:// host entry or
    // the https scheme).
    QString methodsUrl() const;
};

// How a request may travel. A call that must never reach the server twice unknowingly goes
// on a connection of its own: libcurl silently sends a request again when a reused keep-alive
// connection turns out dead, and the server cannot tell that repeat from a new call.
struct TDBXRequestOptions
{
    bool freshConnection = false;
    QList<QByteArray> headers; // extra request headers ("Name: value")
    qint64 maxSendBytesPerSecond = 0; // the request body's rate is held below this (0: no cap)
};

// Called while bytes travel: (bytes so far, bytes expected or 0 when unknown).
using TransferProgress = std::function<void(qint64, qint64)>;

// The server answered and refused the user and password (401): raised instead of a plain
// ELumivista so that a window can tell a refused login from a server that did not answer.
class ECredenciaisRecusadas : public ELumivista
{
public:
    using ELumivista::ELumivista;
};

// One connection to the order server: one libcurl handle, so that successive calls reuse one
// keep-alive HTTP connection. "Opening" proves the credentials with an authenticated Ping (a
// refused login and an unreachable server both fail to open). Used by one thread at a time.
// Every failure raises ELumivista with a Portuguese message; the password never appears in one.
class TDBXConnection
{
public:
    explicit TDBXConnection(TDBXConnectionParams params);
    ~TDBXConnection();
    TDBXConnection(const TDBXConnection &) = delete;
    TDBXConnection &operator=(const TDBXConnection &) = delete;

    void open();
    // Makes the channel ready without the proving Ping: the caller reads each answer's status
    // itself (the connection check tells a refused login from a server that does not answer).
    void prepare();
    void close();
    // The last request failed because its time ran out (no answer, or no byte moving).
    bool lastCallTimedOut() const { return m_timedOut; }
    bool connected() const { return m_open; }
    const TDBXConnectionParams &params() const { return m_params; }

    struct Reply
    {
        long status = 0;
        QByteArray body;  // the JSON answer, or an error's body
        qint64 size = -1; // the "Size" header of a stream answer, -1 when absent
        QString sha256;   // the "Content-SHA256" header (an upload's receipt), empty when absent
    };

    // A plain answer larger than this is refused with a clear message.
    static constexpr qint64 kMaxAnswer = 64 * 1024 * 1024;

    using Options = TDBXRequestOptions;

    // POST of a JSON body. With a sink, a 200 answer's body is written into it instead of body.
    Reply postJson(const QByteArray &url, const QByteArray &json, QIODevice *sink = nullptr,
                   const TransferProgress &progress = {}, const Options &options = {});
    // POST of `size` bytes read from `source` as they are sent (never held whole in memory).
    Reply postStream(const QByteArray &url, QIODevice &source, qint64 size,
                     const TransferProgress &progress = {}, const Options &options = {});

    // How many requests went out on the program's interface thread (none should: a network call
    // there freezes the window for as long as the server takes). For tests and diagnostics.
    static int callsOnInterfaceThread();

private:
    struct Transfer;
    Reply perform(Transfer &t);

    TDBXConnectionParams m_params;
    void *m_curl = nullptr; // CURL*
    bool m_open = false;
    bool m_timedOut = false;
};

// A server method prepared on a connection: its URL and request settings are made once, when the
// command is created, and reused by every execution. Raises ELumivista when the server answers
// an error (401, 4xx, 500 with its "error" text), when the connection breaks, and when the answer
// is not the documented JSON.
class TDSServerMethodCommand
{
public:
    TDSServerMethodCommand(TDBXConnection &connection, const QString &method);

    // "TfrmServerMethods." + the method's name.
    QString text() const { return QStringLiteral("TfrmServerMethods.") + m_method; }

    // Scalar call: the "result" array (out parameters, then the result; never empty).
    QJsonArray execute(const QJsonArray &params, const TDBXConnection::Options &options = {});
    // Stream answer: the bytes go into a spool (memory, or a temporary file when large), which is
    // returned rewound; size is the announced "Size".
    std::unique_ptr<QIODevice> executeStream(const QJsonArray &params, qint64 &size,
                                             const TransferProgress &progress = {});
    // Stream parameter: the path segments after the method's name, then size bytes of source.
    // With options.headers "Upload-Offset" and "Content-SHA256" the server resumes a partial
    // upload and verifies the digest; *receipt gets the digest it answers.
    QJsonArray executeUpload(const QStringList &segments, QIODevice &source, qint64 size,
                             const TransferProgress &progress = {}, const TDBXConnection::Options &options = {},
                             QString *receipt = nullptr);

private:
    QJsonArray resultOf(const TDBXConnection::Reply &reply) const;
    void check(const TDBXConnection::Reply &reply) const;

    TDBXConnection &m_connection;
    QString m_method;
    QByteArray m_url;
};
