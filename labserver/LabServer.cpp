/*
 * Runs the reference server. It has a client endpoint under kPrefix, a loopback admin endpoint for
 * faults, accounts and order inspection, and a thread that sweeps stale partial uploads. Each
 * client request first passes the pre-routing check (path, method, POST, Basic credentials, login
 * throttle, injected faults), which leaves the account in a thread-local for its handler. Ordinary
 * calls are parsed as {"_parameters":[...]} and dispatched in handleCall; uploads are streamed by
 * handleUpload into a hidden .part file, hashed, synced, renamed into place and only then recorded
 * in the store. LabFaults, read and changed under m_faultsMutex, injects delays, failures, held
 * requests and broken connections for tests.
 */
#include "LabServer.h"

#include "LabProtocol.h"
#include "LabStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <httplib.h>
#include <fcntl.h>
#include <limits>
#include <openssl/evp.h>
#include <set>
#include <stdexcept>
#include <unistd.h>

using namespace LabProtocol;

QString labServerVersion()
{
    // Ping reports this as "labserver <version>".
    return QStringLiteral("1.0.0");
}

namespace {

// The generic call route keeps at most this much of a body; beyond it, the rest is read and
// dropped and the answer is 413.
constexpr size_t kMaxCallBody = 32u * 1024 * 1024; // a marshalled order is far smaller
// TesteEnvio refuses a Content-Length above this before reading any of the body.
constexpr qint64 kMaxTesteEnvio = 16 * 1024 * 1024; // the connection check sends a few MB

// A request the server refuses as malformed: answered 400 with the message.
struct BadRequest : std::runtime_error
{
    // handleCall catches it and answers 400 with this text, so the message must be fit for the
    // client.
    explicit BadRequest(const QString &m) : std::runtime_error(m.toStdString()) {}
};

void setJson(httplib::Response &res, int status, const QJsonObject &o)
{
    res.status = status;
    // Compact JSON sent as UTF-8; every JSON answer of both endpoints goes through here.
    res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

void setError(httplib::Response &res, int status, const QString &message)
{
    setJson(res, status, QJsonObject{{QStringLiteral("error"), message}});
}

void setResult(httplib::Response &res, const QJsonArray &result)
{
    // Every successful call answers in the shape {"result":[...]}, holding one value.
    setJson(res, 200, QJsonObject{{QStringLiteral("result"), result}});
}

// The connection breaks before a whole answer is written: the status line goes out, the body
// never ends.
void breakConnection(httplib::Response &res)
{
    res.status = 200;
    // The provider writes nothing and returns false, so the answer stops right after its headers,
    // without a complete body.
    res.set_chunked_content_provider("application/json",
                                     [](size_t, httplib::DataSink &) { return false; });
}

// The file's bytes with its size as "Size"; `shortBy` bytes fewer than Size announces are sent
// (the shortFile and streamShort faults).
void setStream(httplib::Response &res, const QString &path, qint64 shortBy = 0)
{
    const QFileInfo fi(path);
    // A missing path, or a folder, is sent as an empty 200 with Size 0; DownloadFE passes an empty
    // path for another account's order and gets the same answer.
    const qint64 size = fi.exists() && fi.isFile() ? fi.size() : 0;
    res.status = 200;
    res.set_header("Size", std::to_string(size));
    if (size == 0) {
        res.set_content("", "application/octet-stream");
        return;
    }
    // A short answer is read whole into memory: size - shortBy bytes, never negative, so a shortBy
    // larger than the file sends no bytes while Size still announces the full size.
    if (shortBy > 0) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        const QByteArray b = f.read(std::max<qint64>(0, size - shortBy));
        res.set_content(b.constData(), size_t(b.size()), "application/octet-stream");
        return;
    }
    // Shared so that the provider lambda, which httplib keeps and calls repeatedly, owns the open
    // file until the answer is done.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    res.set_content_provider(size_t(size), "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                 // Each call seeks to httplib's offset and sends at most 64 KiB;
                                 // httplib calls again until size bytes are out. A failed seek or
                                 // an empty read (the file shrank) returns false and ends the
                                 // answer.
                                 if (!file->seek(qint64(offset)))
                                     return false;
                                 const QByteArray b = file->read(qint64(std::min<size_t>(length, 65536)));
                                 if (b.isEmpty())
                                     return false;
                                 return sink.write(b.constData(), size_t(b.size()));
                             });
}

void setBytes(httplib::Response &res, const QByteArray &bytes)
{
    res.status = 200;
    // Size is the buffer's length, so an empty package goes out as Size 0, the client's sign that
    // there is no update.
    res.set_header("Size", std::to_string(bytes.size()));
    res.set_content(bytes.toStdString(), "application/octet-stream");
}

// Positional parameters of one call, checked by type.
class Params
{
public:
    // The method name is kept only for the error text.
    Params(QString method, QJsonArray a) : m_method(std::move(method)), m_a(std::move(a)) {}

    void expectCount(int n) const
    {
        // Every handleCall branch calls this before reading any index, so the indexed getters
        // never go past the array.
        if (m_a.size() != n)
            fail();
    }
    QString str(int i) const
    {
        if (!m_a.at(i).isString())
            fail();
        return m_a.at(i).toString();
    }
    double num(int i) const
    {
        // Only JSON numbers count: a numeric string such as "5" fails.
        if (!m_a.at(i).isDouble() || !std::isfinite(m_a.at(i).toDouble()))
            fail();
        return m_a.at(i).toDouble();
    }
    int integer(int i) const
    {
        const double d = num(i);
        // Only whole numbers in qint32 range: 3.0 gives 3, while 3.5 or 3e10 fail.
        if (d != std::floor(d) || d < std::numeric_limits<qint32>::min()
            || d > std::numeric_limits<qint32>::max())
            fail();
        return int(d);
    }
    QJsonValue value(int i) const { return m_a.at(i); }

private:
    // Declared noreturn so each getter can reach its own return only after its check passed.
    [[noreturn]] void fail() const
    {
        throw BadRequest(QStringLiteral("Parâmetros inválidos para %1.").arg(m_method));
    }
    QString m_method;
    QJsonArray m_a;
};

int jsonInt(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Whole numbers up to 2e9 in magnitude, which stays inside int, so toInt() is exact; a missing
    // key is undefined, not a double, and fails.
    if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || std::fabs(v.toDouble()) > 2e9)
        throw BadRequest(QStringLiteral("Campo %1 inválido.").arg(QLatin1String(key)));
    return v.toInt();
}

QString jsonText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Absent and null both read as empty text; only other non-string values are refused.
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        throw BadRequest(QStringLiteral("Campo %1 inválido.").arg(QLatin1String(key)));
    return v.toString();
}

// Reads a marshalled order ("uTypes.TPedido" or "uTypes.TPedidoEncad") into the store's record.
LabOrder readMarshalledOrder(const QJsonValue &v, const QString &expectedType)
{
    // A null order gets its own message; any other non-object fails the type check below.
    if (v.isNull())
        throw BadRequest(QStringLiteral("Pedido não informado."));
    const QJsonObject o = v.toObject();
    if (!v.isObject() || o.value(QLatin1String("type")).toString() != expectedType
        || !o.value(QLatin1String("fields")).isObject())
        throw BadRequest(QStringLiteral("Pedido inválido: esperado um objeto %1.").arg(expectedType));
    const QJsonObject f = o.value(QLatin1String("fields")).toObject();
    LabOrder order;
    order.nome = jsonText(f, "FNome");
    order.obs = jsonText(f, "FObs");
    // The client's key for the order: the same key is the same order, however often it arrives.
    order.key = jsonText(f, "FChave").trimmed();
    // The key is limited after trimming; an empty key passes.
    if (order.key.size() > 64)
        throw BadRequest(QStringLiteral("Chave do pedido inválida."));
    const QJsonValue itens = f.value(QLatin1String("FItens"));
    if (!itens.isArray())
        throw BadRequest(QStringLiteral("Pedido inválido: FItens ausente."));
    // Item numbers must be positive and distinct within the order: items 1, 2, 2 fail at the
    // second 2.
    std::set<int> numbers;
    for (const QJsonValue &iv : itens.toArray()) {
        const QJsonObject io = iv.toObject();
        if (io.value(QLatin1String("type")).toString() != QLatin1String("uTypes.TItemPedido")
            || !io.value(QLatin1String("fields")).isObject())
            throw BadRequest(QStringLiteral("Item de pedido inválido."));
        const QJsonObject fi = io.value(QLatin1String("fields")).toObject();
        LabItem item;
        item.item = jsonInt(fi, "FItem");
        item.tamanho = jsonInt(fi, "FTamanho");
        item.nomeArq = jsonText(fi, "FNomeArq");
        if (item.item <= 0 || !numbers.insert(item.item).second)
            throw BadRequest(QStringLiteral("Número de item inválido ou repetido: %1.").arg(item.item));
        // The same single-file rule that the upload path and DownloadFile use.
        if (!isPlainFileName(item.nomeArq))
            throw BadRequest(QStringLiteral("Nome de arquivo inválido no item %1.").arg(item.item));
        order.items.push_back(item);
    }
    // Only the binding variant must carry FEncad, and it may be null, which leaves the order
    // without binding (idEncad stays as LabOrder starts it).
    if (expectedType == QLatin1String("uTypes.TPedidoEncad")) {
        if (!f.contains(QLatin1String("FEncad")))
            throw BadRequest(QStringLiteral("Pedido inválido: FEncad ausente."));
        const QJsonValue e = f.value(QLatin1String("FEncad"));
        if (!e.isNull()) {
            const QJsonObject eo = e.toObject();
            if (!e.isObject() || !eo.value(QLatin1String("type")).toString().startsWith(QLatin1String("uEncadernacao."))
                || !eo.value(QLatin1String("fields")).isObject())
                throw BadRequest(QStringLiteral("Encadernação inválida."));
            order.tipoEncad = jsonText(eo.value(QLatin1String("fields")).toObject(), "FTipo");
            // meusPedidosJson sends this as "encadernacao".
            order.idEncad = 1; // numbered by the store
        }
    }
    // The whole marshalled object, not only the fields, is kept compact as the order's body; the
    // admin order view parses it back.
    order.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return order;
}

// Entries come sorted by name; a folder with no listable files gives only the XML declaration,
// without an <arquivos> element.
QString listUpdatesXml(const QString &folder)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    QStringList entries;
    for (const QFileInfo &fi : files) {
        // Names that DownloadFile would refuse, and dot files, are left out, so every listed name
        // can be downloaded.
        if (!isPlainFileName(fi.fileName()) || fi.fileName().startsWith(QLatin1Char('.')))
            continue;
        // Escaped for XML text only; DownloadFile expects the raw name back.
        QString name = fi.fileName().toHtmlEscaped();
        // The file's permissions travel with it, so a program file stays executable.
        const QFile::Permissions p = fi.permissions();
        int mode = 0;
        const std::pair<QFile::Permission, int> bits[] = {
            {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
            {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
            {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01}};
        // Maps Qt's permission flags to Unix mode bits: a file with rwxr-xr-x gives 0755.
        for (const auto &[flag, bit] : bits)
            if (p & flag)
                mode |= bit;
        // The time is the local modification moment as yyyyMMddHHmmss; the mode is written in
        // octal, padded to three digits, so 0644 is "644" and 0 is "000".
        entries << QStringLiteral("<arquivo><name>%1</name><time>%2</time><mode>%3</mode></arquivo>")
                       .arg(name, fi.lastModified().toString(QStringLiteral("yyyyMMddHHmmss")),
                            QString::number(mode, 8).rightJustified(3, QLatin1Char('0')));
    }
    if (entries.isEmpty())
        return xml;
    return xml + QStringLiteral("<arquivos>") + entries.join(QString()) + QStringLiteral("</arquivos>");
}

// The package that brings a client holding (vdb, vdados) up to date, or nothing. A package file
// with a "from" object applies to exactly those versions; one without applies to any client
// whose versions differ from its "version". The exact match wins; among several, the last by name.
QByteArray catalogUpdate(const QString &folder, const QString &vdb, const QString &vdados)
{
    // Files are read in name order and a later match overwrites an earlier one, which is how the
    // last by name wins.
    QString exact, full;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = f.readAll();
        const QJsonObject o = QJsonDocument::fromJson(raw).object();
        // Unreadable files, invalid JSON and non-object roots all end up as an empty object and
        // are skipped.
        if (o.isEmpty())
            continue;
        const QJsonObject version = o.value(QLatin1String("version")).toObject();
        const QJsonValue from = o.value(QLatin1String("from"));
        // A package with "from" that does not match is never taken, not even as a full package.
        if (from.isObject()) {
            const QJsonObject fo = from.toObject();
            if (fo.value(QLatin1String("V_DB")).toString() == vdb
                && fo.value(QLatin1String("V_DADOS")).toString() == vdados)
                exact = QString::fromUtf8(raw);
        } else if (version.value(QLatin1String("V_DB")).toString() != vdb
                   || version.value(QLatin1String("V_DADOS")).toString() != vdados) {
            full = QString::fromUtf8(raw);
        }
    }
    // With neither kind found the answer is empty bytes, sent as Size 0.
    const QString &chosen = exact.isEmpty() ? full : exact;
    return chosen.isEmpty() ? QByteArray() : catalogPackage(chosen);
}

QString emissao(double created)
{
    // An invalid day count gives an invalid QDateTime, whose toString is empty.
    return fromDayCount(created).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The order list as the client reads it: members by position, ASCII only.
QString meusPedidosJson(const std::vector<LabOrder> &orders)
{
    // Written by hand because QJsonObject would sort the keys alphabetically; each text goes
    // through jsonString.
    QStringList entries;
    for (const LabOrder &o : orders) {
        entries << QStringLiteral("{\"pedido\":") + QString::number(o.id)
                       + QStringLiteral(",\"emissao\":") + jsonString(emissao(o.created))
                       + QStringLiteral(",\"status\":") + jsonString(o.status)
                       + QStringLiteral(",\"nome\":") + jsonString(o.nome)
                       + QStringLiteral(",\"obs\":") + jsonString(o.obs)
                       + QStringLiteral(",\"encadernacao\":") + QString::number(o.idEncad)
                       + QStringLiteral(",\"tipoencad\":") + jsonString(o.tipoEncad) + QLatin1Char('}');
    }
    // No orders give {"pedidos":[]}.
    return QStringLiteral("{\"pedidos\":[") + entries.join(QLatin1Char(',')) + QStringLiteral("]}");
}

// Text for the log: one line, whatever the client sent.
QString logText(const std::string &s)
{
    QString t = QString::fromStdString(s);
    // Control characters, CR and LF included, become '?', so what a client sends can never split
    // one log entry into two.
    for (QChar &c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return t;
}

bool fileComplete(const QString &orderFolder, const LabItem &item)
{
    // Both the store's record and the disk must agree: the file must exist with exactly the
    // recorded size, so a file truncated afterwards no longer counts.
    if (!item.complete || item.storedName.isEmpty())
        return false;
    const QFileInfo fi(orderFolder + QLatin1Char('/') + item.storedName);
    return fi.isFile() && fi.size() == item.size;
}

QString sheetPicture(const QString &orderFolder, int page)
{
    // Extensions are tried in this order and the first existing file wins; none gives an empty
    // path, which setStream answers with Size 0.
    for (const char *ext : {"png", "jpg", "jpeg", "bmp"}) {
        const QString p = QStringLiteral("%1/ficha%2.%3").arg(orderFolder).arg(page).arg(QLatin1String(ext));
        if (QFileInfo(p).isFile())
            return p;
    }
    return {};
}

// SHA-256 of a stream of pieces, as lower-case hex.
class Sha256
{
public:
    // One digest per object; copying is deleted because both copies would free the same context.
    Sha256() : m_ctx(EVP_MD_CTX_new())
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(const char *data, size_t n) { EVP_DigestUpdate(m_ctx, data, n); }
    // Adds the whole content of a file; false when it cannot be read.
    bool addFile(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // Reads in 64 KiB pieces: a read error answers false, end of file true.
        QByteArray buf(1 << 16, Qt::Uninitialized);
        for (;;) {
            const qint64 n = f.read(buf.data(), buf.size());
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            add(buf.constData(), size_t(n));
        }
    }
    QString hex()
    {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        // Finalizing ends the context, so hex() is called once, after the last add.
        EVP_DigestFinal_ex(m_ctx, md, &len);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(len)).toHex());
    }

private:
    EVP_MD_CTX *m_ctx;
};

bool isSha256Hex(const QString &s)
{
    // Only 64 lower-case hex digits pass; handleUpload lower-cases the header first.
    if (s.size() != 64)
        return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Forces a written file, or a folder's entries (a rename), to disk. The failSync fault makes it
// fail as a dying disk would.
bool syncFile(int fd, bool fail)
{
    // With fail set, fsync is not even tried, so callers take the same path as on a failing disk.
    return !fail && ::fsync(fd) == 0;
}

bool syncFolder(const QString &folder, bool fail)
{
    if (fail)
        return false;
    // Syncing the folder itself is what makes a rename inside it last through a crash.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString partialPath(const QString &folder, int item)
{
    // A hidden name per item: folder ".../orders/12" and item 3 give
    // ".../orders/12/.upload-3.part", the pattern sweepPartials looks for.
    return QStringLiteral("%1/.upload-%2.part").arg(folder).arg(item);
}

} // namespace

// One upload or resume query of an order item at a time: a second waits for the first (a client
// that reconnects after a broken upload may ask before the server has noticed the break).
class LabServer::ItemLock
{
public:
    // Keys are (order, item) pairs in m_busyItems, guarded by m_itemsMutex; the constructor waits
    // on m_itemsCv until its pair is free, then claims it. One thread must not take the same pair
    // twice, or it waits for itself.
    ItemLock(LabServer &s, int order, int item) : m_s(s), m_key(order, item)
    {
        std::unique_lock lock(m_s.m_itemsMutex);
        m_s.m_itemsCv.wait(lock, [&] { return !m_s.m_busyItems.count(m_key); });
        m_s.m_busyItems.insert(m_key);
    }
    ~ItemLock()
    {
        {
            std::lock_guard lock(m_s.m_itemsMutex);
            m_s.m_busyItems.erase(m_key);
        }
        // Notified after the mutex is released; every waiter rechecks its own pair, so notify_all
        // is needed rather than waking one.
        m_s.m_itemsCv.notify_all();
    }

private:
    LabServer &m_s;
    std::pair<int, int> m_key;
};

// The admin endpoint's HTTP listener and the thread that runs it.
struct LabServer::Listener
{
    std::unique_ptr<httplib::Server> http = std::make_unique<httplib::Server>();
    std::thread thread;
    ~Listener()
    {
        // The server is stopped before the join so that listen_after_bind returns; joining first
        // would wait forever.
        http->stop();
        if (thread.joinable())
            thread.join();
    }
};

LabServer::LabServer(LabServerOptions options) : m_options(std::move(options)), m_throttle(m_options.logins)
{
    m_dataDir = ensureDataDir(m_options.dataDir);
    m_store = std::make_unique<LabStore>(storeLocation(m_options));
    m_faults = m_options.faults;
    // Until setLogSink replaces it, each entry goes to stderr as one flushed line.
    m_logSink = [](const QString &line) {
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        std::fflush(stderr);
    };
}

QString LabServer::ensureDataDir(const QString &dir)
{
    const QString abs = QDir(dir).absolutePath();
    // The empty entry creates the folder itself; mkpath also succeeds for folders that exist, so
    // this runs safely on each start. Answers the absolute path.
    for (const char *sub : {"", "orders", "updates", "catalog"})
        if (!QDir().mkpath(abs + QLatin1Char('/') + QLatin1String(sub)))
            throw std::runtime_error("cannot create the data folder " + abs.toStdString());
    return abs;
}

QString LabServer::storeLocation(const LabServerOptions &options)
{
    // An empty database option puts labserver.db inside the data folder.
    return options.database.isEmpty() ? ensureDataDir(options.dataDir) + QStringLiteral("/labserver.db")
                                      : options.database;
}

LabServer::~LabServer()
{
    // The sweeper, the connections and the admin endpoint are all stopped before the members go
    // away.
    stop();
}

void LabServer::setLogSink(std::function<void(const QString &)> sink)
{
    std::lock_guard lock(m_logMutex);
    m_logSink = std::move(sink);
}

void LabServer::log(const QString &line)
{
    std::lock_guard lock(m_logMutex);
    // Each line is prefixed with the local time in ISO form; the sink runs under m_logMutex, so
    // lines from different threads never interleave.
    if (m_logSink)
        m_logSink(QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line);
}

LabFaults LabServer::faults() const
{
    std::lock_guard lock(m_faultsMutex);
    // A copy, so one request works with one consistent set of faults even while the admin endpoint
    // changes them.
    return m_faults;
}

void LabServer::setFaults(const LabFaults &faults)
{
    bool wasRefusing;
    {
        std::lock_guard lock(m_faultsMutex);
        wasRefusing = m_faults.refuseConnections;
        m_faults = faults;
    }
    // Held requests are woken to recheck their condition against the new faults. Listening changes
    // only when refuseConnections flips; the other fields apply from the next request on.
    m_holdCv.notify_all();
    if (faults.refuseConnections && !wasRefusing)
        stopListening();
    else if (!faults.refuseConnections && wasRefusing)
        startListening();
}

bool LabServer::takeLogin()
{
    std::lock_guard lock(m_faultsMutex);
    // loginsLeft below zero means unlimited and zero refuses every login; a positive count is used
    // up by one per request, so 2 lets two requests through and refuses the third.
    if (m_faults.loginsLeft < 0)
        return true;
    if (m_faults.loginsLeft == 0)
        return false;
    --m_faults.loginsLeft;
    return true;
}

void LabServer::countCall(const QString &method)
{
    std::lock_guard lock(m_logMutex);
    // Counted under m_logMutex, the mutex /admin/stats reads the counts under.
    ++m_calls[method];
}

void LabServer::start()
{
    // Checked before anything starts, so a bad TLS setup leaves no thread running.
    if (tls() && m_options.keyFile.isEmpty())
        throw std::runtime_error("--cert needs --key");
    // One sweep at once, so leftovers of an earlier run are gone before any upload arrives.
    sweepPartials();
    if (!m_sweeper.joinable()) {
        m_sweeper = std::thread([this] {
            // Often enough that nothing lingers much past its age, at most once a minute.
            const auto every = std::chrono::seconds(std::clamp<qint64>(m_options.partialMaxAgeSeconds / 4, 60, 3600));
            std::unique_lock lock(m_sweepMutex);
            // wait_for answers true only once stop was asked; on a timeout the sweep runs with the
            // mutex released, so stop() can set the flag meanwhile.
            while (!m_sweepCv.wait_for(lock, every, [this] { return m_sweepStop; })) {
                lock.unlock();
                try {
                    sweepPartials();
                } catch (const std::exception &e) {
                    log(QStringLiteral("partial upload sweep failed: %1").arg(QString::fromUtf8(e.what())));
                }
                lock.lock();
            }
        });
    }
    {
        std::lock_guard lock(m_listenMutex);
        // A fresh processor on each start, with the routes installed on it before it listens.
        m_connections = std::make_unique<LabConnections>(m_options.limits);
        if (tls())
            m_connections->useTls(QFile::encodeName(m_options.certFile).toStdString(),
                                  QFile::encodeName(m_options.keyFile).toStdString());
        setupRoutes(m_connections->processor());
        m_port = m_options.port; // with refuseConnections, the port is taken when connections are accepted again
    }
    if (!faults().refuseConnections)
        startListening();
    if (m_options.adminPort >= 0) {
        m_admin = std::make_unique<Listener>();
        setupAdmin(*m_admin->http);
        if (m_options.adminPort == 0)
            m_adminPort = m_admin->http->bind_to_any_port("127.0.0.1");
        else
            m_adminPort = m_admin->http->bind_to_port("127.0.0.1", m_options.adminPort)
                              ? m_options.adminPort
                              : -1;
        if (m_adminPort < 0)
            throw std::runtime_error("cannot open the admin endpoint");
        httplib::Server *http = m_admin->http.get();
        // The port is bound before the thread starts, so m_adminPort is known when start()
        // returns.
        m_admin->thread = std::thread([http] { http->listen_after_bind(); });
    }
}

void LabServer::stop()
{
    {
        std::lock_guard lock(m_faultsMutex);
        // Set first, so requests held by holdWhile wake and go on before the connections are
        // stopped.
        m_stopping = true;
    }
    m_holdCv.notify_all();
    {
        std::lock_guard lock(m_sweepMutex);
        m_sweepStop = true;
    }
    // The sweeper is joined before the connections stop, since a running sweep takes item locks
    // and uses the store.
    m_sweepCv.notify_all();
    if (m_sweeper.joinable())
        m_sweeper.join();
    std::lock_guard lock(m_listenMutex);
    if (m_connections)
        m_connections->stop();
    // Destroying the Listener stops the admin server and joins its thread.
    m_admin.reset();
}

void LabServer::sweepPartials()
{
    // Ages are compared in whole seconds since the epoch.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 oldest = now - m_options.partialMaxAgeSeconds;
    const QString ordersDir = m_dataDir + QStringLiteral("/orders");
    int removed = 0;
    // QDir::Hidden is needed because the part names begin with a dot. Files older than the maximum
    // age go, whatever the store holds for them.
    for (const QFileInfo &order : QDir(ordersDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo &fi : QDir(order.filePath()).entryInfoList({QStringLiteral(".upload-*.part")},
                                                                      QDir::Files | QDir::Hidden))
            if (fi.lastModified().toSecsSinceEpoch() < oldest && QFile::remove(fi.filePath()))
                ++removed;
    for (const LabPartial &p : m_store->partials()) {
        const QString path = partialPath(ordersDir + QLatin1Char('/') + QString::number(p.orderId), p.item);
        // A record is stale when it is older than the maximum age or its file is gone; it is
        // re-read under the item lock so an upload of that item is not cut short.
        if (p.updated < oldest || !QFileInfo::exists(path)) {
            ItemLock busy(*this, p.orderId, p.item);
            const auto again = m_store->partial(p.orderId, p.item);
            if (!again || again->updated != p.updated)
                continue; // bytes arrived meanwhile
            QFile::remove(path);
            m_store->removePartial(p.orderId, p.item);
            ++removed;
        }
    }
    if (removed > 0)
        log(QStringLiteral("removed %1 stale partial upload(s)").arg(removed));
}

void LabServer::startListening()
{
    std::lock_guard lock(m_listenMutex);
    if (m_connections && !m_listening) {
        // The bound port is stored and reused, so when port 0 picked a free port, listening
        // resumes on that same port after refuseConnections.
        m_port = m_connections->listen(m_options.address.toStdString(), m_port);
        m_listening = true;
    }
}

void LabServer::stopListening()
{
    std::lock_guard lock(m_listenMutex);
    if (m_connections && m_listening) {
        // Closing all connections is how refuseConnections takes effect on connections already
        // open; the processor itself is kept for startListening.
        m_connections->closeAll();
        m_listening = false;
    }
}

namespace {
// The account the current request proved, from the pre-routing check to its handler (both run on
// the connection's worker thread).
thread_local QString t_user;
// The caller's address, so a failed ValidarLogin counts against the throttle for the right
// address.
thread_local std::string t_address;
} // namespace

QString LabServer::authenticatedUser()
{
    // Empty when the current thread's request has not passed the credential check.
    return t_user;
}

void LabServer::setupRoutes(httplib::Server &http)
{
    // No global body limit: the call route limits itself to kMaxCallBody, TesteEnvio checks its
    // length, and uploads stream to disk.
    http.set_payload_max_length(std::numeric_limits<size_t>::max());
    http.set_keep_alive_max_count(100000);
    // The idle timeout in whole seconds, at least 1: 2500 ms gives 2 s, 300 ms gives 1 s.
    http.set_keep_alive_timeout(std::max(1, m_options.limits.idleTimeoutMs / 1000));

    const std::string prefix = kPrefix;

    http.set_pre_routing_handler([this, prefix](const httplib::Request &req, httplib::Response &res) {
        using H = httplib::Server::HandlerResponse;
        // One snapshot of the faults for the whole check.
        const LabFaults f = faults();
        LabConnections::headersRead();
        // Cleared first, because worker threads are reused across requests and a stale account
        // must not leak into the next one.
        t_user.clear();
        if (f.refuseConnections) {
            breakConnection(res);
            return H::Handled;
        }
        // An answer given before the body is read closes the connection, so that the unread
        // body is never taken for the next request.
        auto early = [&](int status, const QString &message) {
            setError(res, status, message);
            res.set_header("Connection", "close");
            return H::Handled;
        };
        if (req.path.compare(0, prefix.size(), prefix) != 0)
            return early(404, QStringLiteral("Caminho desconhecido."));
        // The method is the first segment after the prefix, so ".../UploadImage/12/1/0/a.jpg/500"
        // gives UploadImage.
        const QString method = QString::fromStdString(req.path.substr(prefix.size())).section(QLatin1Char('/'), 0, 0);
        if (!methods().contains(method))
            return early(404, QStringLiteral("Método desconhecido: %1.").arg(method));
        if (req.method != "POST") {
            res.set_header("Allow", "POST");
            return early(405, QStringLiteral("Use POST."));
        }
        // Counted before authentication, so refused calls show up in /admin/stats as well.
        countCall(method);
        // An empty delayMethod delays every method.
        if (f.delayMs > 0 && (f.delayMethod.isEmpty() || f.delayMethod == method))
            std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
        auto refuseLogin = [&] {
            res.set_header("WWW-Authenticate", "Basic realm=\"Lumivista\"");
            return early(401, QStringLiteral("Usuário ou senha inválidos."));
        };
        const auto cred = basicCredentials(req.get_header_value("Authorization"));
        if (!cred)
            return refuseLogin();
        // The throttle is asked before the password, so a held account and address are refused
        // even with the right password.
        if (const int hold = m_throttle.holdSeconds(cred->first, req.remote_addr); hold > 0) {
            res.set_header("Retry-After", std::to_string(hold));
            return early(429, QStringLiteral("Muitas tentativas de acesso sem sucesso. Tente novamente em %1 s.").arg(hold));
        }
        // A code the store finds malformed counts as a failure just like a wrong password.
        if (!LabStore::validAccountCode(cred->first) || !m_store->checkPassword(cred->first, cred->second)) {
            m_throttle.failed(cred->first, req.remote_addr);
            return refuseLogin();
        }
        m_throttle.succeeded(cred->first, req.remote_addr);
        // The loginsLeft fault refuses only after the credentials proved right and the throttle
        // was told of the success.
        if (!takeLogin())
            return refuseLogin();
        t_user = cred->first;
        t_address = req.remote_addr;
        if (!f.failMethod.isEmpty() && f.failMethod == method)
            return early(500, QStringLiteral("Falha simulada no método %1.").arg(method));
        // Unhandled hands the request to the routes, with t_user and t_address set.
        return H::Unhandled;
    });

    // Takes a ContentReader so the body is streamed instead of buffered; handleUpload parses the
    // segments from req.target, not from the capture.
    http.Post(prefix + R"(UploadImage/([\s\S]*))",
              [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                  handleUpload(req, res, reader);
              });

    // The connection check's measured upload: the bytes are counted and thrown away.
    http.Post(prefix + "TesteEnvio",
              [](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                  // Registered before the generic pattern, which would also match "TesteEnvio" and
                  // buffer its body.
                  const std::string length = req.get_header_value("Content-Length");
                  bool okLength = false;
                  const qint64 announced = QString::fromStdString(length).toLongLong(&okLength);
                  // A missing or non-numeric Content-Length fails too; the body is left unread,
                  // hence the closed connection.
                  if (!okLength || announced < 0 || announced > kMaxTesteEnvio) {
                      setError(res, 413, QStringLiteral("O teste de envio aceita até 16 MiB."));
                      res.set_header("Connection", "close");
                      return;
                  }
                  qint64 received = 0;
                  reader([&](const char *, size_t len) {
                      received += qint64(len);
                      return true;
                  });
                  // Answers the bytes counted, e.g. [1048576] for 1 MiB.
                  setResult(res, {double(received)});
              });

    http.Post(prefix + "([A-Za-z]+)",
              [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                  QByteArray body;
                  bool tooLarge = false;
                  reader([&](const char *data, size_t len) {
                      // Once the total would pass the limit nothing more is kept, but tooLarge
                      // stays set and later pieces are still read.
                      if (size_t(body.size()) + len > kMaxCallBody)
                          tooLarge = true;
                      else
                          body.append(data, qsizetype(len));
                      return true; // read it all, so the connection stays usable
                  });
                  if (tooLarge) {
                      setError(res, 413, QStringLiteral("Requisição grande demais."));
                      return;
                  }
                  const QString user = authenticatedUser();
                  // matches[1] is the method name captured by the pattern; user is read from the
                  // thread-local set by the pre-routing check.
                  handleCall(QString::fromStdString(req.matches[1].str()), user, body, res);
              });

    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // Only answers without a body, such as httplib's own 404 or 400, get the JSON error shape;
        // answers set by the handlers keep theirs.
        if (res.body.empty())
            setError(res, res.status, QStringLiteral("Erro HTTP %1.").arg(res.status));
    });

    http.set_exception_handler([this](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
        QString what;
        try {
            // Exceptions that escape a route handler, such as a store error or a file that cannot
            // be read, are logged with the path and answered 500 with a generic text.
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
            what = QStringLiteral("unknown error");
        }
        log(QStringLiteral("error in %1: %2").arg(QString::fromStdString(req.path), what));
        setError(res, 500, QStringLiteral("Erro interno do servidor."));
    });

    http.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        // Runs after each answer; a "Connection: close" set by an early refusal is passed on to
        // LabConnections::closeAfterAnswer.
        if (res.get_header_value("Connection") == "close")
            LabConnections::closeAfterAnswer();
        // Only the account code is taken from the credentials.
        const auto cred = basicCredentials(req.get_header_value("Authorization"));
        const std::string version = req.get_header_value("BinVersion");
        const std::string length = req.get_header_value("Content-Length");
        // One line per request: address, account code, method, path, status, announced length and
        // client version, each client-supplied part passed through logText.
        log(logText(req.remote_addr) + QLatin1Char(' ') + (cred ? logText(cred->first.toStdString()) : QStringLiteral("-"))
            + QLatin1Char(' ') + logText(req.method) + QLatin1Char(' ') + logText(req.path) + QLatin1Char(' ')
            + QString::number(res.status) + QStringLiteral(" in=") + (length.empty() ? QStringLiteral("0") : logText(length))
            + QStringLiteral(" v=") + (version.empty() ? QStringLiteral("-") : logText(version)));
    });
}

void LabServer::handleCall(const QString &method, const QString &user, const QByteArray &body,
                           httplib::Response &res)
{
    QJsonArray args;
    // An empty or all-whitespace body means no parameters; anything else must be an object holding
    // a _parameters array.
    if (!body.trimmed().isEmpty()) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()
            || !doc.object().value(QLatin1String("_parameters")).isArray()) {
            setError(res, 400, QStringLiteral("Corpo da requisição inválido: esperado {\"_parameters\":[...]}."));
            return;
        }
        args = doc.object().value(QLatin1String("_parameters")).toArray();
    }
    if (user.isEmpty()) { // the account vanished between the check and here
        setError(res, 401, QStringLiteral("Usuário ou senha inválidos."));
        return;
    }
    const Params p(method, args);
    // Ends with a slash, so the order folder is ordersDir plus the order number.
    const QString ordersDir = m_dataDir + QStringLiteral("/orders/");

    // The caller's own order, or nothing.
    auto ownOrder = [&](int id) -> std::optional<LabOrder> {
        // Another account's order and a missing one look the same to the caller.
        auto o = m_store->order(id);
        if (!o || o->account != user)
            return std::nullopt;
        return o;
    };

    try {
        if (method == QLatin1String("Ping")) {
            p.expectCount(0);
            setResult(res, {QStringLiteral("labserver %1").arg(labServerVersion())});
        } else if (method == QLatin1String("ValidarLogin")) {
            p.expectCount(2);
            const QString u = p.str(0);
            const QString s = p.str(1);
            // Only the caller's own credentials: never a way to try another account's password.
            bool ok = u == user;
            // A wrong password here counts against the throttle like a failed login, so repeated
            // checks get the caller held.
            if (ok) {
                ok = m_store->checkPassword(u, s);
                if (!ok)
                    m_throttle.failed(u, t_address);
            }
            setResult(res, {ok});
        } else if (method == QLatin1String("DadosCliente")) {
            p.expectCount(0);
            const auto a = m_store->account(user);
            // An account gone from the store answers [null] rather than an error.
            if (!a) {
                setResult(res, {QJsonValue::Null});
                return;
            }
            // Marshalled like the client's own objects, with type, id and fields; the id is always
            // 1.
            setResult(res, {QJsonObject{
                               {QStringLiteral("type"), QStringLiteral("uSession.TDadosCliente")},
                               {QStringLiteral("id"), 1},
                               {QStringLiteral("fields"),
                                QJsonObject{{QStringLiteral("FNome"), a->nome},
                                            {QStringLiteral("FCodigo"), a->code},
                                            {QStringLiteral("FVendedor"), a->vendedor}}}}});
        } else if (method == QLatin1String("ListUpdates")) {
            p.expectCount(0);
            // A non-empty updateList fault replaces the folder listing word for word.
            const QString list = faults().updateList;
            setResult(res, {list.isEmpty() ? listUpdatesXml(m_dataDir + QStringLiteral("/updates")) : list});
        } else if (method == QLatin1String("DownloadFile")) {
            p.expectCount(1);
            const QString name = p.str(0);
            if (!isPlainFileName(name))
                throw BadRequest(QStringLiteral("Nome de arquivo inválido."));
            // The shortFile fault names one file whose answer is one byte short of its Size.
            setStream(res, m_dataDir + QStringLiteral("/updates/") + name, faults().shortFile == name ? 1 : 0);
        } else if (method == QLatin1String("DownloadUpdate")) {
            p.expectCount(2);
            const LabFaults f = faults();
            // The catalogText fault sends that text as the package for any versions; otherwise the
            // catalog folder is searched for the client's (V_DB, V_DADOS).
            QByteArray package = f.catalogText.isEmpty()
                                     ? catalogUpdate(m_dataDir + QStringLiteral("/catalog"), p.str(0), p.str(1))
                                     : catalogPackage(f.catalogText);
            // catalogCut truncates the framed bytes, so 2 leaves half of the length prefix; Size
            // then announces the truncated length.
            if (f.catalogCut >= 0)
                package.truncate(qsizetype(f.catalogCut));
            setBytes(res, package);
        } else if (method == QLatin1String("InserirPedido") || method == QLatin1String("InserirEncadernacao")) {
            p.expectCount(1);
            const bool encad = method == QLatin1String("InserirEncadernacao");
            LabOrder o = readMarshalledOrder(p.value(0), encad ? QStringLiteral("uTypes.TPedidoEncad")
                                                               : QStringLiteral("uTypes.TPedido"));
            o.account = user;
            o.kind = encad ? QStringLiteral("E") : QStringLiteral("P");
            // Stored as a day count, the form that MeusPedidos filters on and emissao formats.
            o.created = toDayCount(QDateTime::currentDateTime());
            o.status = QStringLiteral("E");
            bool existed = false;
            // existed reports an order key seen before, whose earlier id is answered; the callback
            // blocks while the holdRegistrations fault is set.
            const int id = m_store->insertOrder(o, &existed, [this] {
                holdWhile([](const LabFaults &f) { return f.holdRegistrations; });
            });
            if (existed)
                log(QStringLiteral("order key seen again: answered order %1").arg(id));
            // The order's folder is made at once; handleUpload also creates it if it is missing.
            QDir().mkpath(ordersDir + QString::number(id));
            setResult(res, {id});
        } else if (method == QLatin1String("UploadOffset")) {
            p.expectCount(5);
            const int ped = p.integer(0);
            const int itemNo = p.integer(1);
            const QString fileName = p.str(2);
            const double size = p.num(3);
            const QString sha = p.str(4).toLower();
            // The size arrives as a JSON double, so it must be non-negative and whole; integers up
            // to 2^53 are exact.
            if (!isPlainFileName(fileName) || size < 0 || size != std::floor(size))
                throw BadRequest(QStringLiteral("Parâmetros inválidos para UploadOffset."));
            const auto o = ownOrder(ped);
            // An unknown order, another account's order or an unknown item answers 0, meaning that
            // the upload starts from the first byte.
            qint64 held = 0;
            if (o) {
                const auto item = std::find_if(o->items.begin(), o->items.end(),
                                               [&](const LabItem &i) { return i.item == itemNo; });
                if (item != o->items.end()) {
                    // Under the item lock, so the answer never reflects an upload of the same item
                    // that is still writing.
                    ItemLock busy(*this, ped, itemNo);
                    held = heldBytes(ped, *item, fileName, qint64(size), sha);
                }
            }
            setResult(res, {double(held)});
        } else if (method == QLatin1String("ArquivosOk")) {
            p.expectCount(1);
            const auto o = ownOrder(p.integer(0));
            // The arquivosOkFalse fault forces false. Every item must be complete on disk; an
            // order without items passes.
            bool ok = o.has_value() && !faults().arquivosOkFalse;
            if (ok) {
                const QString folder = ordersDir + QString::number(o->id);
                for (const LabItem &it : o->items)
                    ok = ok && fileComplete(folder, it);
            }
            // Only status E moves to R; other statuses stay as they are while the answer can still
            // be true.
            if (ok && o->status == QLatin1String("E"))
                m_store->setStatus(o->id, QStringLiteral("R"));
            setResult(res, {ok});
        } else if (method == QLatin1String("MeusPedidos")) {
            p.expectCount(2);
            const double from = p.num(0);
            const double to = p.num(1);
            // Day counts from year 100 to year 9999; anything else is not a date.
            auto isDay = [](double d) { return d >= -657434.0 && d < 2958466.0; };
            if (!isDay(from) || !isDay(to))
                throw BadRequest(QStringLiteral("Intervalo de datas inválido."));
            // Both bounds are floored to whole days before the store query: 45000.75 asks from day
            // 45000.
            const auto list = m_store->orders(user, int(std::floor(from)), int(std::floor(to)));
            setResult(res, {meusPedidosJson(list)});
        } else if (method == QLatin1String("UpdateStatus")) {
            p.expectCount(2);
            const int id = p.integer(0);
            const QString status = p.str(1);
            const auto o = ownOrder(id);
            // A customer may only cancel, and not once the order is being printed or finished.
            bool ok = o && status == QLatin1String("X") && o->status != QLatin1String("I")
                      && o->status != QLatin1String("F");
            // Cancelling an order that is already cancelled answers true without writing.
            if (ok && o->status != status)
                m_store->setStatus(id, status);
            setResult(res, {ok});
        } else if (method == QLatin1String("DownloadFE")) {
            p.expectCount(2);
            const int id = p.integer(0);
            const int page = p.integer(1);
            if (page < 1 || page > 2)
                throw BadRequest(QStringLiteral("Página inválida: %1.").arg(page));
            const auto o = ownOrder(id);
            // Another account's order streams the same empty answer as a missing picture;
            // streamShort shortens a real one by that many bytes.
            setStream(res, o ? sheetPicture(ordersDir + QString::number(id), page) : QString(),
                      faults().streamShort);
        } else if (method == QLatin1String("UploadImage")) {
            // Reached only by a path ending in "UploadImage" with no segments, since the upload
            // route takes every path with a slash after it.
            throw BadRequest(QStringLiteral("UploadImage leva seus parâmetros no caminho."));
        } else {
            setError(res, 404, QStringLiteral("Método desconhecido: %1.").arg(method));
        }
    } catch (const BadRequest &e) {
        setError(res, 400, QString::fromUtf8(e.what()));
    }
}

// Answers how many bytes of the file the server already holds: the whole size when the item is
// complete with the same stored name, size and digest; the .part length when the partial record
// matches name, size and digest; else 0. Without a digest nothing counts as held. Any mismatch
// removes the partial file and its record, so a changed file starts over. Callers hold the item
// lock.
qint64 LabServer::heldBytes(int ped, const LabItem &item, const QString &fileName, qint64 size,
                            const QString &sha256)
{
    const QString folder = m_dataDir + QStringLiteral("/orders/") + QString::number(ped);
    const QString storedName = QString::number(item.item) + QLatin1Char('_') + fileName;
    if (item.complete && item.storedName == storedName && item.size == size && !sha256.isEmpty()
        && item.sha256 == sha256 && fileComplete(folder, item))
        return size;
    const QString part = partialPath(folder, item.item);
    const auto p = m_store->partial(ped, item.item);
    if (!p)
        return 0;
    const QFileInfo fi(part);
    // A .part longer than the announced size cannot be its beginning, so it is thrown away.
    if (p->fileName == fileName && p->size == size && !sha256.isEmpty() && p->sha256 == sha256 && fi.isFile()
        && fi.size() <= size)
        return fi.size();
    QFile::remove(part);
    m_store->removePartial(ped, item.item);
    return 0;
}

void LabServer::handleUpload(const httplib::Request &req, httplib::Response &res,
                             const httplib::ContentReader &reader)
{
    // Reading the body to its end keeps the connection usable after an answer that ignores the
    // body.
    auto drain = [&] { reader([](const char *, size_t) { return true; }); };
    // refuse answers without reading the body, so it must close the connection.
    auto refuse = [&](int status, const QString &message) {
        setError(res, status, message);
        res.set_header("Connection", "close");
    };

    const auto seg = uploadSegments(req.target);
    bool okPed = false, okItem = false, okTam = false, okSize = false;
    const int ped = seg ? seg->at(0).toInt(&okPed) : 0;
    const int itemNo = seg ? seg->at(1).toInt(&okItem) : 0;
    // The third segment must be a number, but its value is not used.
    if (seg)
        seg->at(2).toInt(&okTam);
    const qint64 size = seg ? seg->at(4).toLongLong(&okSize) : 0;
    if (!seg || !okPed || !okItem || !okTam || !okSize || size < 0)
        return refuse(400, QStringLiteral("Parâmetros inválidos para UploadImage."));
    const QString fileName = seg->at(3);
    if (!isPlainFileName(fileName))
        return refuse(400, QStringLiteral("Nome de arquivo inválido."));
    // A resumable upload names the whole file's digest and where its body starts.
    const QString sha = QString::fromStdString(req.get_header_value("Content-SHA256")).trimmed().toLower();
    if (!sha.isEmpty() && !isSha256Hex(sha))
        return refuse(400, QStringLiteral("Resumo SHA-256 inválido."));
    qint64 offset = 0;
    if (req.has_header("Upload-Offset")) {
        bool okOffset = false;
        offset = QString::fromStdString(req.get_header_value("Upload-Offset")).toLongLong(&okOffset);
        // Offset 0 may come without a digest, any later one may not; an offset equal to the size
        // is allowed, for a request that only asks for the receipt.
        if (!okOffset || offset < 0 || offset > size || (offset > 0 && sha.isEmpty()))
            return refuse(400, QStringLiteral("Posição de retomada inválida."));
    }

    const QString user = authenticatedUser();
    const auto order = m_store->order(ped);
    const LabItem *item = nullptr;
    // Another account's order or an unknown item answers [false] after draining, just as a missing
    // order does.
    if (order && order->account == user)
        for (const LabItem &i : order->items)
            if (i.item == itemNo)
                item = &i;
    if (!item) {
        drain();
        setResult(res, {false});
        return;
    }

    const QString folder = m_dataDir + QStringLiteral("/orders/") + QString::number(ped);
    QDir().mkpath(folder);
    const QString finalPath = folder + QLatin1Char('/') + QString::number(itemNo) + QLatin1Char('_') + fileName;
    // Makes sure the joined name still lands in the order folder before anything is written.
    if (QFileInfo(finalPath).absolutePath() != QDir(folder).absolutePath())
        return refuse(400, QStringLiteral("Nome de arquivo inválido."));

    // One snapshot of the faults for the whole upload.
    const LabFaults f = faults();
    // Held to the end of the function, across the offset check, the writing, the rename and the
    // store update.
    ItemLock busy(*this, ped, itemNo);
    const QString part = partialPath(folder, itemNo);
    Sha256 digest;
    QFile out(part);
    if (offset > 0) {
        // The client's offset must equal what the server holds: if the server holds 4096 bytes and
        // the client says 8192, the answer is 409.
        const qint64 held = heldBytes(ped, *item, fileName, size, sha);
        if (held != offset)
            return refuse(409, QStringLiteral("A posição de retomada do envio não confere com o servidor."));
        if (held == size && item->complete) { // already whole: only the receipt is asked for
            drain();
            res.set_header("Content-SHA256", item->sha256.toStdString());
            setResult(res, {true});
            return;
        }
        // The digest starts from the bytes already in the .part, so the final hex covers the whole
        // file; the body is appended after them.
        if (!digest.addFile(part) || !out.open(QIODevice::WriteOnly | QIODevice::Append)) {
            drain();
            setError(res, 500, QStringLiteral("O servidor não pôde gravar o arquivo."));
            return;
        }
    } else if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        drain();
        setError(res, 500, QStringLiteral("O servidor não pôde gravar o arquivo."));
        return;
    }
    // Only a file named by its digest can be resumed; another upload keeps nothing when broken.
    const bool resumable = !sha.isEmpty();
    // Recorded before the first byte, with the current time, so the sweeper does not remove this
    // upload's .part meanwhile.
    if (resumable)
        m_store->setPartial({ped, itemNo, fileName, size, sha, QDateTime::currentSecsSinceEpoch()});
    // Drops the partial file and its record; used on each failure whose bytes are not kept.
    auto forget = [&] {
        out.close();
        QFile::remove(part);
        m_store->removePartial(ped, itemNo);
    };

    qint64 received = 0;
    bool overLimit = false, writeFailed = false, dropped = false, keepNothing = false;
    // Decided once per upload: at random with uploadDropChance, or always for the order named by
    // breakOrder.
    const bool dropThis = (f.uploadDropChance > 0 && QRandomGenerator::global()->generateDouble() < f.uploadDropChance)
                          || (f.breakOrder != 0 && f.breakOrder == ped);
    const bool ok = reader([&](const char *data, size_t len) {
        // Breaks at the first piece, before anything is written, and nothing is kept.
        if (dropThis) {
            dropped = keepNothing = true;
            return false;
        }
        // uploadLimit counts the bytes of this request only, not the resumed offset.
        if (f.uploadLimit >= 0 && received + qint64(len) > f.uploadLimit) {
            if (f.uploadMode == LabFaults::UploadMode::Drop) {
                // What arrived up to the limit is kept; the rest never comes.
                const qint64 fits = f.uploadLimit - received;
                if (fits > 0 && !writeFailed) {
                    writeFailed = out.write(data, fits) != fits;
                    digest.add(data, size_t(fits));
                    received += fits;
                }
                dropped = true;
                return false;
            }
            // In the other mode the body is read to its end but nothing more is written, and the
            // answer is false.
            overLimit = true;
        }
        if (!overLimit && !writeFailed) {
            writeFailed = out.write(data, qint64(len)) != qint64(len);
            digest.add(data, len);
        }
        // received counts every byte read, written or not, and feeds the uploadBytes statistic.
        received += qint64(len);
        return true;
    });
    {
        std::lock_guard lock(m_logMutex);
        m_uploadBytes += received;
    }
    out.flush();
    // A broken body keeps its bytes for resuming only when the upload named a digest and every
    // write succeeded; the record is refreshed with the current time. Either way the connection is
    // then broken.
    if (!ok || dropped) {
        if (keepNothing || !resumable || writeFailed) {
            forget();
        } else {
            syncFile(out.handle(), f.failSync);
            out.close();
            m_store->setPartial({ped, itemNo, fileName, size, sha, QDateTime::currentSecsSinceEpoch()});
        }
        log(QStringLiteral("upload of order %1 item %2 broken after %3 bytes").arg(ped).arg(itemNo).arg(offset + received));
        breakConnection(res);
        return;
    }
    // A body of the wrong total fails: size 1000, offset 400 and 500 bytes received make 900, so
    // false.
    if (overLimit || writeFailed || offset + received != size) {
        forget();
        setResult(res, {false});
        return;
    }
    const QString got = digest.hex();
    res.set_header("Content-SHA256", got.toStdString());
    // A named digest must match the whole file; without one, the computed digest is only reported
    // in the header.
    if (resumable && got != sha) {
        forget();
        log(QStringLiteral("upload of order %1 item %2 does not match its digest").arg(ped).arg(itemNo));
        setResult(res, {false});
        return;
    }
    // The answer true promises the file survives a crash of this machine: its bytes, then its
    // name in the folder, are on disk before the answer goes out.
    if (!syncFile(out.handle(), f.failSync)) {
        forget();
        setError(res, 500, QStringLiteral("O servidor não pôde gravar o arquivo no disco."));
        return;
    }
    out.close();
    // holdUploads stalls here, once the bytes are on disk and before the rename; holdItem 0 holds
    // every item.
    holdWhile([itemNo](const LabFaults &f) { return f.holdUploads && (f.holdItem == 0 || f.holdItem == itemNo); });
    // rename inside one folder replaces an older file of the same name in one step.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        forget();
        setError(res, 500, QStringLiteral("O servidor não pôde gravar o arquivo."));
        return;
    }
    // If the folder entry cannot be made durable, the new file is removed and no true answer is
    // given for it.
    if (!syncFolder(folder, f.failSync)) {
        QFile::remove(finalPath);
        m_store->removePartial(ped, itemNo);
        setError(res, 500, QStringLiteral("O servidor não pôde gravar o arquivo no disco."));
        return;
    }
    // Only now is the item marked complete, with the size, stored name and digest that heldBytes
    // and fileComplete compare later.
    m_store->setItemReceived(ped, itemNo, size, QFileInfo(finalPath).fileName(), got);
    setResult(res, {true});
}

// Blocks the calling request while held(m_faults) is true and the server is not stopping. m_held
// counts the waiters for /admin/held, which the notify wakes; setFaults and stop notify the
// waiters to recheck.
void LabServer::holdWhile(const std::function<bool(const LabFaults &)> &held)
{
    std::unique_lock lock(m_faultsMutex);
    if (!held(m_faults) || m_stopping)
        return;
    ++m_held;
    m_holdCv.notify_all();
    m_holdCv.wait(lock, [&] { return !held(m_faults) || m_stopping; });
    --m_held;
}

void LabServer::setupAdmin(httplib::Server &http)
{
    // Four worker threads, so a long /admin/held wait leaves room for the admin calls that end it.
    http.new_task_queue = [] { return new httplib::ThreadPool(4); };
    auto body = [](const httplib::Request &req) {
        // A body that is not a JSON object reads as an empty object.
        return QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    };

    http.Get("/admin/faults", [this](const httplib::Request &, httplib::Response &res) {
        setJson(res, 200, faults().toJson());
    });
    http.Post("/admin/faults", [this, body](const httplib::Request &req, httplib::Response &res) {
        LabFaults f = faults();
        QString error;
        // On a merge error the faults stay unchanged, because only the copy was changed.
        if (!f.merge(body(req), &error))
            return setError(res, 400, error);
        setFaults(f);
        log(QStringLiteral("faults: %1").arg(QString::fromUtf8(QJsonDocument(f.toJson()).toJson(QJsonDocument::Compact))));
        setJson(res, 200, f.toJson());
    });
    http.Post("/admin/accounts", [this, body](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = body(req);
        try {
            // Missing fields read as empty text; the store's exceptions are answered 400 with
            // their message.
            m_store->setAccount(o.value(QLatin1String("code")).toString(), o.value(QLatin1String("password")).toString(),
                                o.value(QLatin1String("nome")).toString(), o.value(QLatin1String("vendedor")).toString());
        } catch (const std::exception &e) {
            return setError(res, 400, QString::fromUtf8(e.what()));
        }
        setJson(res, 200, QJsonObject{{QStringLiteral("code"), o.value(QLatin1String("code"))}});
    });
    http.Get(R"(/admin/orders/(\d+))", [this](const httplib::Request &req, httplib::Response &res) {
        // A number too large for int makes std::stoi throw, which the admin exception handler
        // answers with 400.
        const auto o = m_store->order(std::stoi(req.matches[1].str()));
        if (!o)
            return setError(res, 404, QStringLiteral("no such order"));
        QJsonArray items;
        for (const LabItem &i : o->items)
            items.append(QJsonObject{{QStringLiteral("item"), i.item},
                                     {QStringLiteral("tamanho"), i.tamanho},
                                     {QStringLiteral("nomeArq"), i.nomeArq},
                                     {QStringLiteral("complete"), i.complete},
                                     {QStringLiteral("size"), double(i.size)},
                                     {QStringLiteral("storedName"), i.storedName},
                                     {QStringLiteral("sha256"), i.sha256},
                                     {QStringLiteral("partial"),
                                      double(QFileInfo(partialPath(m_dataDir + QStringLiteral("/orders/")
                                                                       + QString::number(o->id), i.item)).size())}});
        setJson(res, 200,
                QJsonObject{{QStringLiteral("id"), o->id},
                            {QStringLiteral("account"), o->account},
                            {QStringLiteral("kind"), o->kind},
                            {QStringLiteral("status"), o->status},
                            {QStringLiteral("idEncad"), o->idEncad},
                            {QStringLiteral("tipoEncad"), o->tipoEncad},
                            {QStringLiteral("body"), QJsonDocument::fromJson(o->body).object()},
                            {QStringLiteral("items"), items}});
    });
    http.Post(R"(/admin/orders/(\d+)/status)", [this, body](const httplib::Request &req, httplib::Response &res) {
        const int id = std::stoi(req.matches[1].str());
        const QString status = body(req).value(QLatin1String("status")).toString();
        // Any one-character status is accepted here, unlike a customer's UpdateStatus.
        if (status.size() != 1 || !m_store->order(id))
            return setError(res, 400, QStringLiteral("bad order or status"));
        m_store->setStatus(id, status);
        setJson(res, 200, QJsonObject{{QStringLiteral("status"), status}});
    });
    http.Post(R"(/admin/orders/(\d+)/created)", [this, body](const httplib::Request &req, httplib::Response &res) {
        const int id = std::stoi(req.matches[1].str());
        const QJsonValue created = body(req).value(QLatin1String("created"));
        // created is a day count in the form toDayCount makes.
        if (!created.isDouble() || !m_store->order(id))
            return setError(res, 400, QStringLiteral("bad order or creation moment"));
        m_store->setCreated(id, created.toDouble());
        setJson(res, 200, QJsonObject{{QStringLiteral("created"), created}});
    });
    // Waits (at most timeoutMs) until at least atLeast uploads are held by the holdUploads fault.
    http.Get("/admin/held", [this](const httplib::Request &req, httplib::Response &res) {
        // Without parameters the wait is zero and the current count is answered at once; m_held is
        // read under m_faultsMutex, the mutex holdWhile changes it under.
        const int atLeast = req.has_param("atLeast") ? std::stoi(req.get_param_value("atLeast")) : 0;
        const int timeoutMs = req.has_param("timeoutMs") ? std::stoi(req.get_param_value("timeoutMs")) : 0;
        std::unique_lock lock(m_faultsMutex);
        m_holdCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_held >= atLeast || m_stopping; });
        setJson(res, 200, QJsonObject{{QStringLiteral("held"), m_held}});
    });
    http.Get("/admin/stats", [this](const httplib::Request &, httplib::Response &res) {
        QJsonObject calls;
        {
            std::lock_guard lock(m_logMutex);
            for (const auto &[k, v] : m_calls)
                calls.insert(k, v);
        }
        qint64 uploadBytes = 0;
        {
            std::lock_guard lock(m_logMutex);
            // Taken in a second lock of its own, so the counts and the byte total may come from
            // slightly different moments.
            uploadBytes = m_uploadBytes;
        }
        setJson(res, 200, QJsonObject{{QStringLiteral("calls"), calls},
                                      {QStringLiteral("uploadBytes"), double(uploadBytes)}});
    });
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        // Any exception in an admin handler, such as a bad number in a parameter, is answered 400.
        setError(res, 400, QStringLiteral("bad request"));
    });
}
