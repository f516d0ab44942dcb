/*
 * Sends authenticated HTTP POST calls to the server's method path through one reusable libcurl
 * handle per connection. TDBXConnection holds that handle: open (which also sends a proving Ping)
 * or prepare creates it, and close releases it. postJson and postStream fill a Transfer with the
 * call's body, sink and progress; perform then sets the handle's options, runs it and turns curl
 * failures into ELumivista. Transfer's static callbacks send the answer to a sink, to memory or to
 * a capped error body, and pick the size and checksum from the headers. TDSServerMethodCommand
 * wraps one method: it builds the _parameters body, checks the status and returns the result
 * array, a spooled stream or an upload receipt.
 */
#include "DBXConnection.h"

#include "LvError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>
#include <QThread>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QUrl>
#include <QFile>
#include <algorithm>
#include <curl/curl.h>
#include <atomic>
#include <mutex>

namespace {

// Spool keeps an answer in memory until it would pass 1 MiB.
constexpr qint64 kSpoolInMemory = 1024 * 1024; // larger answers go to a temporary file
// Applies only to non-200 bodies; bytes past it are dropped while the transfer continues.
constexpr qint64 kMaxErrorBody = 64 * 1024;
// Counts perform calls made on the application's main thread, across all connections; read through
// callsOnInterfaceThread.
std::atomic<int> g_callsOnInterfaceThread{0};

void globalInit()
{
    static std::once_flag once;
    // call_once makes curl_global_init run a single time, even when connections are built on
    // several threads at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Maps selected libcurl codes to Portuguese text; any other code falls back to libcurl's own
// description.
QString curlMessage(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("não foi possível conectar ao servidor");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("o endereço do servidor não foi encontrado");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("o servidor não respondeu a tempo");
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("a conexão com o servidor foi interrompida");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("falha na conexão segura com o servidor");
    // Reached when onRead returns CURL_READFUNC_ABORT because the source device failed.
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_READ_ERROR:
        return QStringLiteral("o arquivo não pôde ser lido durante o envio");
    // When onWrite refuses data, perform reports its own message first, because it checks
    // sinkFailed and tooLarge before the code.
    case CURLE_WRITE_ERROR:
        return QStringLiteral("a resposta do servidor não pôde ser gravada");
    default:
        return QString::fromUtf8(curl_easy_strerror(code));
    }
}

// Where a stream answer goes while it arrives: memory first, a temporary file past 1 MiB.
class Spool
{
public:
    // Switches to a temporary file the first time the total would pass 1 MiB, copying the buffered
    // bytes first. Example: 900 KiB buffered plus a 200 KiB chunk makes 1100 KiB, so both go to
    // the file. A failure to open or copy returns false.
    bool write(const char *data, qint64 n)
    {
        if (!m_file && m_buffer.size() + n > kSpoolInMemory) {
            m_file = std::make_unique<QTemporaryFile>();
            if (!m_file->open() || m_file->write(m_buffer) != m_buffer.size())
                return false;
            m_buffer.clear();
        }
        if (m_file)
            return m_file->write(data, n) == n;
        m_buffer.append(data, qsizetype(n));
        return true;
    }
    // Hands over the data rewound for reading: either the temporary file itself or a read-only
    // QBuffer over the buffered bytes.
    std::unique_ptr<QIODevice> take()
    {
        if (m_file) {
            m_file->seek(0);
            return std::move(m_file);
        }
        auto b = std::make_unique<QBuffer>();
        b->setData(m_buffer);
        b->open(QIODevice::ReadOnly);
        return b;
    }

private:
    QByteArray m_buffer;
    std::unique_ptr<QTemporaryFile> m_file;
};

// The sink that perform's write callback writes to. It opens write-only at construction so write()
// is accepted. A failed spool write returns -1, which onWrite sees as a short write.
struct SpoolDevice : QIODevice
{
    Spool spool;
    SpoolDevice() { open(QIODevice::WriteOnly); }
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 n) override { return spool.write(data, n) ? n : -1; }
};

} // namespace

QString TDBXConnectionParams::methodsUrl() const
{
    QString host = hostName.trimmed();
    QString scheme = this->scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("https")
                                                                                             : QStringLiteral("http");
    if (host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("https");
        host = host.mid(8);
    } else if (host.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        host = host.mid(7);
    }
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address
    return QStringLiteral("%1://%2:%3/datasnap/rest/TfrmServerMethods/").arg(scheme, host).arg(port);
}

// Per-call state, owned by postJson or postStream for one perform. libcurl callbacks reach it
// through their user pointer and set the flags perform checks afterwards.
struct TDBXConnection::Transfer
{
    QByteArray url;
    QByteArray json;              // body of a JSON call
    QIODevice *source = nullptr;  // body of a stream call
    qint64 sourceSize = 0;
    QIODevice *sink = nullptr;    // where a 200 answer's body goes
    TransferProgress progress;
    Reply reply;
    const TDBXConnection::Options *options = nullptr;
    bool sinkFailed = false;
    bool tooLarge = false;
    // The handle, kept so onWrite can ask for the status of the answer being received.
    void *curl = nullptr;

    // Decides each chunk by the status known so far. A 200 body goes to the sink, or to reply.body
    // up to kMaxAnswer. Any other body is appended while it is below kMaxErrorBody, so it may end
    // one chunk past that. Returning 0 makes libcurl abort, after the flag naming the cause is
    // set.
    static size_t onWrite(char *data, size_t size, size_t n, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const size_t bytes = size * n;
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200 && t->sink) {
            if (t->sink->write(data, qint64(bytes)) != qint64(bytes)) {
                t->sinkFailed = true;
                return 0;
            }
        } else if (status == 200) {
            if (t->reply.body.size() + qint64(bytes) > TDBXConnection::kMaxAnswer) {
                t->tooLarge = true;
                return 0;
            }
            t->reply.body.append(data, qsizetype(bytes));
        } else if (t->reply.body.size() < kMaxErrorBody) {
            t->reply.body.append(data, qsizetype(bytes));
        }
        return bytes;
    }

    // Every status line resets size and checksum, so only the final answer's headers count, not
    // those of an interim response.
    static size_t onHeader(char *data, size_t size, size_t n, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const QByteArray line = QByteArray(data, qsizetype(size * n)).trimmed();
        if (line.startsWith("HTTP/")) { // a new answer (after a 100 Continue, say)
            t->reply.size = -1;
            t->reply.sha256.clear();
        } else if (line.size() > 15 && line.left(15).toLower() == "content-sha256:") {
            // Header names are compared case-insensitively, and the checksum is stored lowercased.
            t->reply.sha256 = QString::fromLatin1(line.mid(15).trimmed()).toLower();
        } else if (line.size() > 5 && line.left(5).toLower() == "size:") {
            bool ok = false;
            const qint64 v = line.mid(5).trimmed().toLongLong(&ok);
            // A size that is not a non-negative integer is stored as -1, which executeStream
            // rejects.
            t->reply.size = ok && v >= 0 ? v : -1;
        }
        return size * n;
    }

    static size_t onRead(char *buffer, size_t size, size_t n, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const qint64 got = t->source->read(buffer, qint64(size * n));
        // A read error aborts the upload, which libcurl reports as CURLE_ABORTED_BY_CALLBACK. A
        // read of 0 at the end of the device ends the body.
        return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
    }

    static int onProgress(void *self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
    {
        auto *t = static_cast<Transfer *>(self);
        // Stream uploads report upload counts, and all other calls report download counts.
        // Returning 0 lets the transfer continue.
        if (t->source)
            t->progress(qint64(ulNow), qint64(ulTotal));
        else
            t->progress(qint64(dlNow), qint64(dlTotal));
        return 0;
    }
};

TDBXConnection::TDBXConnection(TDBXConnectionParams params) : m_params(std::move(params))
{
    // Each connection makes sure libcurl's global setup has run before any handle is created.
    globalInit();
}

TDBXConnection::~TDBXConnection()
{
    close();
}

void TDBXConnection::open()
{
    // Any earlier handle is released first. The connection counts as open only after the Ping
    // answers 200 with a non-empty result array. On failure the new handle is released again
    // before the exception propagates.
    close();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw ELumivista(QStringLiteral("Falha ao preparar a conexão com o servidor."));
    // Any answer to an authenticated Ping proves the server and the credentials.
    TDSServerMethodCommand ping(*this, QStringLiteral("Ping"));
    try {
        ping.execute({});
    } catch (...) {
        close();
        throw;
    }
    m_open = true;
}

void TDBXConnection::prepare()
{
    // Like open without the Ping: calls can be made, but m_open stays false.
    close();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw ELumivista(QStringLiteral("Falha ao preparar a conexão com o servidor."));
}

void TDBXConnection::close()
{
    // Without a handle, this only clears m_open.
    m_open = false;
    if (m_curl) {
        curl_easy_cleanup(static_cast<CURL *>(m_curl)); // also closes the HTTP connection
        m_curl = nullptr;
    }
}

TDBXConnection::Reply TDBXConnection::postJson(const QByteArray &url, const QByteArray &json,
                                               QIODevice *sink, const TransferProgress &progress,
                                               const Options &options)
{
    Transfer t;
    t.url = url;
    t.json = json;
    // With a sink, a 200 answer's body goes there and reply.body stays empty.
    t.sink = sink;
    t.progress = progress;
    t.options = &options;
    return perform(t);
}

TDBXConnection::Reply TDBXConnection::postStream(const QByteArray &url, QIODevice &source, qint64 size,
                                                 const TransferProgress &progress, const Options &options)
{
    Transfer t;
    t.url = url;
    t.source = &source;
    // Sent as the declared body length, while onRead pulls bytes from the source's current
    // position.
    t.sourceSize = size;
    t.progress = progress;
    t.options = &options;
    return perform(t);
}

int TDBXConnection::callsOnInterfaceThread()
{
    return g_callsOnInterfaceThread.load();
}

TDBXConnection::Reply TDBXConnection::perform(Transfer &t)
{
    // Requires a handle from open or prepare; without one it throws before anything is sent.
    if (!m_curl)
        throw ELumivista(QStringLiteral("Sem conexão com o servidor."));
    // Counted, not refused: a call from the main thread still runs and blocks that thread.
    if (QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        ++g_callsOnInterfaceThread;
    CURL *c = static_cast<CURL *>(m_curl);
    // Resetting keeps the handle's live connection, so the keep-alive connection is reused.
    curl_easy_reset(c);
    t.curl = c;

    // Locals that live until curl_easy_perform below returns, since the handle is given their raw
    // pointers.
    const QByteArray user = m_params.user.toUtf8();
    const QByteArray password = m_params.password.toUtf8();
    QByteArray caFile;
    const QByteArray version = "BinVersion: " + m_params.binVersion.toUtf8();
    struct curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, version.constData());
    // An empty Expect header stops libcurl from waiting for a 100 Continue before sending the
    // body.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Accept: application/json, application/octet-stream");
    headers = curl_slist_append(headers, t.source ? "Content-Type: application/octet-stream"
                                                  : "Content-Type: application/json; charset=utf-8");
    // Extra headers from the options follow the fixed ones.
    if (t.options)
        for (const QByteArray &h : t.options->headers)
            headers = curl_slist_append(headers, h.constData());
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_params.connectTimeoutMs));
    // A plain call has its whole answer within the bound; a transfer of a file may take longer
    // but fails once no byte moves for that long (a server that accepts and never answers, a
    // line that went dead).
    const long boundSeconds = std::max(1L, long((m_params.callTimeoutMs + 999) / 1000));
    // Only a JSON call into memory gets a total limit (call plus connect time); transfers with a
    // source or sink are bounded only by the stall rule below.
    if (!t.source && !t.sink)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m_params.callTimeoutMs) + long(m_params.connectTimeoutMs));
    // Below 1 byte/s for boundSeconds, libcurl aborts with CURLE_OPERATION_TIMEDOUT, which sets
    // m_timedOut.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, boundSeconds);
    if (t.options && t.options->maxSendBytesPerSecond > 0)
        curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(t.options->maxSendBytesPerSecond));
    // Forces a new connection instead of the one kept alive on the handle.
    if (t.options && t.options->freshConnection)
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    if (!m_params.caFile.isEmpty()) {
        caFile = QFile::encodeName(m_params.caFile);
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    }
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    // Every call is a POST. A stream body is pulled through onRead with its declared size; a JSON
    // body is passed directly with its length.
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    if (t.source) {
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl_easy_setopt(c, CURLOPT_READDATA, &t);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.sourceSize));
    } else {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.json.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.json.size()));
    }
    // Progress callbacks are enabled only when the caller passed one.
    if (t.progress) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    }

    const CURLcode rc = curl_easy_perform(c);
    // Recorded before any throw, so a caller that catches can still tell a timeout from other
    // failures.
    m_timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    // The handle outlives this call, so the header list and the stack error buffer are detached
    // before they go away.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    // Checked before rc, because their callbacks make libcurl fail with a generic write error;
    // these messages give the real cause.
    if (t.sinkFailed)
        throw ELumivista(QStringLiteral("Falha ao gravar a resposta do servidor."));
    if (t.tooLarge)
        throw ELumivista(QStringLiteral("A resposta do servidor é grande demais (mais de %1 MiB).")
                             .arg(kMaxAnswer / (1024 * 1024)));
    if (rc != CURLE_OK)
        throw ELumivista(QStringLiteral("Falha na comunicação com o servidor: %1.").arg(curlMessage(rc)));
    // Only a completed transfer gets a status. A non-200 status is returned, not thrown, and left
    // to the caller.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.reply.status);
    return t.reply;
}

// ---- TDSServerMethodCommand -------------------------------------------------------------------

TDSServerMethodCommand::TDSServerMethodCommand(TDBXConnection &connection, const QString &method)
    : m_connection(connection), m_method(method),
      m_url((connection.params().methodsUrl() + method).toUtf8())
{
}

void TDSServerMethodCommand::check(const TDBXConnection::Reply &reply) const
{
    // 200 passes. Otherwise the server's "error" text is preferred, 401 throws the distinct
    // ECredenciaisRecusadas type, and a status without text names the number and the method.
    if (reply.status == 200)
        return;
    const QString serverText =
        QJsonDocument::fromJson(reply.body).object().value(QLatin1String("error")).toString();
    if (reply.status == 401)
        throw ECredenciaisRecusadas(serverText.isEmpty()
                                        ? QStringLiteral("O servidor recusou o usuário e a senha.")
                                        : serverText);
    if (!serverText.isEmpty())
        throw ELumivista(serverText);
    throw ELumivista(QStringLiteral("O servidor respondeu com erro %1 em %2.").arg(reply.status).arg(text()));
}

QJsonArray TDSServerMethodCommand::resultOf(const TDBXConnection::Reply &reply) const
{
    check(reply);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &err);
    const QJsonValue result = doc.object().value(QLatin1String("result"));
    // A 200 whose body is not JSON, or whose result is not a non-empty array, is rejected as an
    // invalid answer.
    if (err.error != QJsonParseError::NoError || !result.isArray() || result.toArray().isEmpty())
        throw ELumivista(QStringLiteral("Resposta inválida do servidor em %1.").arg(text()));
    return result.toArray();
}

QJsonArray TDSServerMethodCommand::execute(const QJsonArray &params, const TDBXConnection::Options &options)
{
    // Body {"_parameters": params} in compact JSON, received into memory with the caller's
    // options.
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact);
    return resultOf(m_connection.postJson(m_url, body, nullptr, {}, options));
}

std::unique_ptr<QIODevice> TDSServerMethodCommand::executeStream(const QJsonArray &params, qint64 &size,
                                                                 const TransferProgress &progress)
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact);
    // The answer is spooled as it arrives. For a non-200 status nothing reaches the spool, and
    // check reads the error from reply.body.
    SpoolDevice spool;
    const TDBXConnection::Reply reply = m_connection.postJson(m_url, body, &spool, progress);
    check(reply);
    // A 200 without a valid size header is rejected; the size comes from the header, not from the
    // bytes spooled.
    if (reply.size < 0)
        throw ELumivista(QStringLiteral("Resposta inválida do servidor em %1.").arg(text()));
    size = reply.size;
    // The caller takes ownership of the spooled data, rewound for reading.
    return spool.spool.take();
}

QJsonArray TDSServerMethodCommand::executeUpload(const QStringList &segments, QIODevice &source, qint64 size,
                                                 const TransferProgress &progress,
                                                 const TDBXConnection::Options &options, QString *receipt)
{
    QByteArray url = m_url;
    // Each segment is percent-encoded and appended as its own path part, so a '/' inside one stays
    // within it.
    for (const QString &s : segments)
        url += '/' + QUrl::toPercentEncoding(s);
    const TDBXConnection::Reply reply = m_connection.postStream(url, source, size, progress, options);
    QJsonArray result = resultOf(reply);
    // The receipt is the answer's content-sha256 header, lowercased, or empty when the header was
    // absent.
    if (receipt)
        *receipt = reply.sha256;
    return result;
}
