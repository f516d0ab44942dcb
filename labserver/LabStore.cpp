/*
 * Keeps accounts, orders, their items, order keys, file receipts and partial uploads in one SQLite
 * file or one PostgreSQL database, reached only through a single store thread that owns the Qt SQL
 * connection. The constructor starts that thread and blocks on a promise until the connection is
 * open and the schema is laid. Each public method wraps its SQL in a lambda and hands it to run,
 * which queues it as a task and blocks the calling thread for the answer, so calls from many
 * request threads run one after another on the same connection. Passwords are kept as salted
 * PBKDF2-SHA256 hashes, and checkPassword caches each proven password as an HMAC under a random
 * key held only in memory. insertOrder uses per-account order keys so that repeating a creation,
 * even on another server sharing the database, returns the first order.
 */
#include "LabStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

// Rounds used for new hashes; each account row stores its own count, and checkPassword hashes with
// the row's value, so changing this affects only passwords set afterwards.
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// Fills n bytes from OpenSSL's generator and throws on failure, so a caller never receives the
// zero-filled buffer as if it were random.
QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) != 1)
        throw std::runtime_error("no random bytes available");
    return b;
}

// Derives the 32-byte PBKDF2-HMAC-SHA256 hash of the password's UTF-8 bytes with the given salt
// and round count; throws if OpenSSL reports failure.
QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}

// HMAC-SHA256 over code, a NUL byte, then password; the NUL keeps code "ab" with password "c"
// distinct from code "a" with password "bc", which would otherwise hash the same bytes.
QByteArray keyedDigest(const QByteArray &key, const QString &code, const QString &password)
{
    const QByteArray msg = code.toUtf8() + '\0' + password.toUtf8();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char *>(msg.constData()), size_t(msg.size()), out, &len);
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

// Qt binds a null QString as SQL NULL; the store keeps empty texts instead.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Lengths are compared first, then CRYPTO_memcmp compares the contents in time that does not
// depend on where the first differing byte is.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Turns a failed prepared statement into a std::runtime_error carrying the driver's message, which
// is what run catches when deciding whether to retry.
void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

// Reads columns by position, so the positions here must follow kOrderColumns exactly; the order's
// items are left empty for the caller to fill.
LabOrder readOrder(QSqlQuery &q)
{
    LabOrder o;
    o.id = q.value(0).toInt();
    o.account = q.value(1).toString();
    o.kind = q.value(2).toString();
    o.created = q.value(3).toDouble();
    o.status = q.value(4).toString();
    o.nome = q.value(5).toString();
    o.obs = q.value(6).toString();
    o.idEncad = q.value(7).toInt();
    o.tipoEncad = q.value(8).toString();
    o.body = q.value(9).toByteArray();
    return o;
}

// Shared by order() and orders() so both select columns in the positions readOrder expects.
const char *const kOrderColumns =
    "id, account, kind, created, status, nome, obs, idencad, tipoencad, body";

} // namespace

// Either URL scheme selects PostgreSQL; any other text is taken as the path of a SQLite file.
bool LabStore::isServerLocation(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

// For error messages and logs: a SQLite path comes back unchanged, and a PostgreSQL URL loses its
// password and its query, which may carry connection options.
QString LabStore::describe(const QString &location)
{
    if (!isServerLocation(location))
        return location;
    QUrl url(location);
    url.setPassword(QString());
    url.setQuery(QString());
    return url.toString();
}

// The cache key, dummy salt and dummy hash are drawn before the thread starts; none of them is
// ever stored. The thread receives opened by reference, which is valid only because this
// constructor does not return before the promise is set. On failure it joins the thread and
// rethrows, so no LabStore exists without a running store thread.
LabStore::LabStore(const QString &location)
{
    m_cacheKey = randomBytes(32);
    m_dummySalt = randomBytes(kSaltBytes);
    m_dummyHash = randomBytes(kHashBytes);
    std::promise<void> opened;
    auto ready = opened.get_future();
    m_thread = std::thread([this, location, &opened] { threadMain(location, opened); });
    try {
        ready.get();
    } catch (...) {
        m_thread.join();
        throw;
    }
}

// The flag is set under the mutex so the thread's wait predicate cannot miss it; the thread still
// runs every job already queued before it closes the connection and ends.
LabStore::~LabStore()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

// The two kinds of store differ only in these words; every statement after the schema is the same.
struct Dialect
{
    bool server;          // PostgreSQL
    // Column type for byte strings: salts, hashes and order bodies.
    const char *blob;
    const char *real;
    const char *orderId;  // the orders' key and where its numbers come from
};

// AUTOINCREMENT makes SQLite keep the counter in sqlite_sequence, which the schema seeds so that
// the first order is 1001.
const Dialect kSqlite{false, "BLOB", "REAL", "INTEGER PRIMARY KEY AUTOINCREMENT"};
const Dialect kPostgres{true, "BYTEA", "DOUBLE PRECISION", "INTEGER PRIMARY KEY DEFAULT nextval('order_numbers')"};

// The store's schema, for either kind. Order numbers start at 1001, far from the client's own
// local numbers: a sequence on PostgreSQL (shared by every server on the database), the table's
// AUTOINCREMENT counter on SQLite.
QStringList schema(const Dialect &d)
{
    // Every statement uses IF NOT EXISTS (or a NOT EXISTS guard), so opening an existing store
    // runs the whole list again without changing it.
    QStringList sql;
    // The sequence has to exist before the orders table, whose default value calls nextval on it.
    if (d.server)
        sql << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS order_numbers START WITH 1001");
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS accounts (code TEXT PRIMARY KEY, salt %1 NOT NULL,"
                          " hash %1 NOT NULL, iterations INTEGER NOT NULL, nome TEXT NOT NULL,"
                          " vendedor TEXT NOT NULL)")
               .arg(QLatin1String(d.blob))
        << QStringLiteral("CREATE TABLE IF NOT EXISTS orders (id %1, account TEXT NOT NULL, kind TEXT NOT NULL,"
                          " created %2 NOT NULL, status TEXT NOT NULL, nome TEXT NOT NULL, obs TEXT NOT NULL,"
                          " idencad INTEGER NOT NULL, tipoencad TEXT NOT NULL, body %3 NOT NULL)")
               .arg(QLatin1String(d.orderId), QLatin1String(d.real), QLatin1String(d.blob))
        << QStringLiteral("CREATE TABLE IF NOT EXISTS items (order_id INTEGER NOT NULL, item INTEGER NOT NULL,"
                          " tamanho INTEGER NOT NULL, nome_arq TEXT NOT NULL, complete INTEGER NOT NULL,"
                          " size BIGINT NOT NULL, stored_name TEXT NOT NULL, PRIMARY KEY (order_id, item))")
        // Delivery: an account's order keys, the verified digest of each item's file, and the
        // uploads broken off before their end, kept for the rest to follow.
        << QStringLiteral("CREATE TABLE IF NOT EXISTS order_keys (account TEXT NOT NULL, order_key TEXT NOT NULL,"
                          " order_id INTEGER NOT NULL, PRIMARY KEY (account, order_key))")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS item_receipts (order_id INTEGER NOT NULL, item INTEGER NOT NULL,"
                          " sha256 TEXT NOT NULL, PRIMARY KEY (order_id, item))")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS partial_uploads (order_id INTEGER NOT NULL, item INTEGER NOT NULL,"
                          " file_name TEXT NOT NULL, size BIGINT NOT NULL, sha256 TEXT NOT NULL,"
                          " updated BIGINT NOT NULL, PRIMARY KEY (order_id, item))");
    // sqlite_sequence exists only once a table with AUTOINCREMENT has been created, hence this
    // last position; seq 1000 makes the next id 1001, and the guard leaves an existing counter
    // untouched.
    if (!d.server)
        sql << QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT 'orders', 1000 WHERE NOT EXISTS"
                              " (SELECT 1 FROM sqlite_sequence WHERE name = 'orders')");
    return sql;
}

// Any number that no other use of PostgreSQL's advisory locks in this database picks.
constexpr qint64 kSchemaLock = 0x4c6162536368656dLL; // "LabSchem"

// Maps a PostgreSQL URL onto the driver's settings (host, optional port, the path without its
// leading slash as database name, user, password) or opens a SQLite file, then lays the schema.
void openStore(QSqlDatabase &db, const QString &location)
{
    const bool server = LabStore::isServerLocation(location);
    if (server) {
        const QUrl url(location);
        db.setHostName(url.host());
        // QUrl answers -1 when the URL names no port, and the driver's default port is then left
        // in place.
        if (url.port() > 0)
            db.setPort(url.port());
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName(QUrl::FullyDecoded));
        if (!url.password().isEmpty())
            db.setPassword(url.password(QUrl::FullyDecoded));
        QStringList options;
        // Query items become semicolon-joined driver options; for example
        // ?sslmode=require&connect_timeout=5 gives "sslmode=require;connect_timeout=5".
        for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            options << key + QLatin1Char('=') + value;
        db.setConnectOptions(options.join(QLatin1Char(';')));
    } else {
        db.setDatabaseName(location);
        // With this option, SQLite waits up to 10000 ms for a lock held by another connection
        // before failing a statement as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!db.open())
        throw std::runtime_error("cannot open the store " + LabStore::describe(location).toStdString() + ": "
                                 + db.lastError().text().toStdString());
    if (!server)
        exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    // Several servers may start at once on one PostgreSQL database: one of them lays the schema.
    if (server)
        exec(db, QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kSchemaLock));
    // The advisory lock is session-wide, so it is released on failure too; that unlock's result is
    // ignored so the schema error is the one rethrown.
    try {
        for (const QString &statement : schema(server ? kPostgres : kSqlite))
            exec(db, statement);
    } catch (...) {
        if (server)
            QSqlQuery(db).exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLock));
        throw;
    }
    if (server)
        exec(db, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLock));
}

} // namespace

// The connection name comes from this object's address, so two stores in one process get separate
// Qt connections; the connection is created and used only on this thread.
void LabStore::threadMain(const QString &location, std::promise<void> &opened)
{
    const QString name = QStringLiteral("labstore-%1").arg(quintptr(this));
    {
        // The inner scope ends the local QSqlDatabase before removeDatabase, since Qt expects no
        // handle to the connection to remain when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(
            isServerLocation(location) ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        try {
            if (!db.isValid())
                throw std::runtime_error("the Qt SQL driver for " + describe(location).toStdString()
                                         + " is not installed (libqt6sql6-psql for PostgreSQL)");
            openStore(db, location);
        } catch (...) {
            // The failure reaches the constructor through the promise; the handle is cleared
            // before the connection is removed and the thread ends.
            opened.set_exception(std::current_exception());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return;
        }
        // m_db points at this local handle while the loop runs; each job reaches the connection
        // only through it.
        m_db = &db;
        opened.set_value();

        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                // Once stopping, the loop still runs jobs already queued and breaks only when the
                // queue is empty.
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // The job runs with the mutex released, so other threads can queue work while it runs.
            job();
        }
        m_db = nullptr;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Queues a job for the store thread and wakes that thread.
void LabStore::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

// The task holds f by reference, which stays valid because the caller blocks on the future until
// the task has run; an exception from f reaches the caller through that future. A job must never
// call run itself: the single store thread would wait on a task queued behind the job that is
// waiting for it.
template <class F> auto LabStore::run(F f) -> decltype(f(std::declval<QSqlDatabase &>()))
{
    using R = decltype(f(std::declval<QSqlDatabase &>()));
    // After a failure, the probe query decides: if the connection still answers, the statement's
    // own error is rethrown; otherwise the connection is reopened and f runs exactly once more, so
    // f must give the right result when run twice.
    std::packaged_task<R()> task([this, &f] {
        try {
            return f(*m_db);
        } catch (...) {
            // A database server that went away (restarted) leaves a broken connection: the
            // statement runs once more on a new one. A statement that failed for any other
            // reason fails.
            if (QSqlQuery(*m_db).exec(QStringLiteral("SELECT 1")))
                throw;
            m_db->close();
            if (!m_db->open())
                throw;
            return f(*m_db);
        }
    });
    auto result = task.get_future();
    post([&task] { task(); });
    return result.get();
}

// A code has 1 to 64 UTF-16 units, none of them ':', a control character or a space of any kind.
bool LabStore::validAccountCode(const QString &code)
{
    if (code.isEmpty() || code.size() > 64)
        return false;
    for (QChar c : code)
        if (c == QLatin1Char(':') || c.category() == QChar::Other_Control || c.isSpace())
            return false;
    return true;
}

// The salt is new on every call, and the slow hashing runs on the caller's thread, not the store
// thread. The upsert replaces the salt, hash, round count and names of an existing code, so
// calling it again changes the password.
void LabStore::setAccount(const QString &code, const QString &password, const QString &nome,
                          const QString &vendedor)
{
    if (!validAccountCode(code))
        throw std::runtime_error("an account code is 1 to 64 characters without blanks or ':'");
    if (password.isEmpty())
        throw std::runtime_error("the password is empty");
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray hash = pbkdf2(password, salt, kIterations);
    run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO accounts (code, salt, hash, iterations, nome, vendedor) VALUES (?, ?, ?, ?, ?, ?)"
            " ON CONFLICT(code) DO UPDATE SET salt = excluded.salt, hash = excluded.hash,"
            " iterations = excluded.iterations, nome = excluded.nome, vendedor = excluded.vendedor"));
        q.addBindValue(code);
        q.addBindValue(salt);
        q.addBindValue(hash);
        q.addBindValue(kIterations);
        q.addBindValue(text(nome));
        q.addBindValue(text(vendedor));
        exec(q);
    });
}

bool LabStore::checkPassword(const QString &code, const QString &password)
{
    struct Row
    {
        QByteArray salt, hash;
        int iterations = 0;
    };
    // The row is looked up before the empty-password check, so an empty password returns false
    // without any hashing and without touching the cache.
    const std::optional<Row> row = run([&](QSqlDatabase &db) -> std::optional<Row> {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT salt, hash, iterations FROM accounts WHERE code = ?"));
        q.addBindValue(code);
        exec(q);
        if (!q.next())
            return std::nullopt;
        return Row{q.value(0).toByteArray(), q.value(1).toByteArray(), q.value(2).toInt()};
    });
    if (password.isEmpty())
        return false;

    // The password already proven for this stored hash is recognised without a full run. Any
    // other password, and any code without an account (against a dummy hash), pays the full
    // hashing: a wrong guess costs the same whether the code exists or not, and whether or not
    // its owner logged in before.
    const QByteArray digest = keyedDigest(m_cacheKey, code, password);
    // A cached entry counts only while the stored hash is the one it was proven against;
    // setAccount writes a new salt and hash, so it invalidates the entry.
    if (row) {
        std::lock_guard lock(m_cacheMutex);
        auto it = m_proven.find(code);
        if (it != m_proven.end() && sameBytes(it->second.first, row->hash) && sameBytes(it->second.second, digest))
            return true;
    }
    // Without an account, the dummy hash with the same round count costs the same work, and the
    // has_value test keeps that comparison from ever succeeding.
    const Row &against = row ? *row : Row{m_dummySalt, m_dummyHash, kIterations};
    const bool ok = sameBytes(pbkdf2(password, against.salt, against.iterations), against.hash) && row.has_value();
    // A success records this password's digest for the code, replacing any earlier entry.
    if (ok) {
        std::lock_guard lock(m_cacheMutex);
        m_proven[code] = {row->hash, digest};
    }
    return ok;
}

// Answers the code and the names only; the salt and hash never leave checkPassword.
std::optional<LabAccount> LabStore::account(const QString &code)
{
    return run([&](QSqlDatabase &db) -> std::optional<LabAccount> {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT code, nome, vendedor FROM accounts WHERE code = ?"));
        q.addBindValue(code);
        exec(q);
        if (!q.next())
            return std::nullopt;
        return LabAccount{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    });
}

// Returns the order number. With a non-empty key, a second call with the same account and key
// returns the first order and sets *existed; with an empty key, every call creates a new order.
// afterKeyLookup runs inside the transaction, between the key look-up and the insert.
int LabStore::insertOrder(const LabOrder &o, bool *existed, const std::function<void()> &afterKeyLookup)
{
    if (existed)
        *existed = false;
    return run([&](QSqlDatabase &db) {
        // The order a key of the account already made, if any.
        auto known = [&]() -> std::optional<int> {
            QSqlQuery k(db);
            k.prepare(QStringLiteral("SELECT order_id FROM order_keys WHERE account = ? AND order_key = ?"));
            k.addBindValue(text(o.account));
            k.addBindValue(o.key);
            exec(k);
            if (!k.next())
                return std::nullopt;
            return k.value(0).toInt();
        };
        auto answerKnown = [&](int id) {
            if (existed)
                *existed = true;
            return id;
        };
        if (!db.transaction())
            throw std::runtime_error(db.lastError().text().toStdString());
        try {
            if (!o.key.isEmpty()) {
                if (const auto id = known()) {
                    // The transaction has written nothing yet; it is closed before the earlier
                    // order's number is returned.
                    db.rollback();
                    return answerKnown(*id);
                }
                if (afterKeyLookup)
                    afterKeyLookup();
            }
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO orders (account, kind, created, status, nome, obs,"
                                     " idencad, tipoencad, body) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?) RETURNING id"));
            q.addBindValue(text(o.account));
            q.addBindValue(text(o.kind));
            q.addBindValue(o.created);
            q.addBindValue(text(o.status));
            q.addBindValue(text(o.nome));
            q.addBindValue(text(o.obs));
            q.addBindValue(text(o.tipoEncad));
            q.addBindValue(o.body);
            exec(q);
            if (!q.next())
                throw std::runtime_error("the new order has no number");
            const int id = q.value(0).toInt();
            q.finish(); // SQLite commits only once no statement is running
            if (o.idEncad != 0) { // a binding order: its binding takes the order's number
                // The caller's idEncad only marks a binding order: order 1001 sent with idEncad 5
                // is stored with idencad 1001.
                QSqlQuery u(db);
                u.prepare(QStringLiteral("UPDATE orders SET idencad = id WHERE id = ?"));
                u.addBindValue(id);
                exec(u);
            }
            // Each item starts incomplete, with size 0 and no stored name, until setItemReceived
            // records its file.
            for (const LabItem &it : o.items) {
                QSqlQuery qi(db);
                qi.prepare(QStringLiteral("INSERT INTO items (order_id, item, tamanho, nome_arq,"
                                          " complete, size, stored_name) VALUES (?, ?, ?, ?, 0, 0, '')"));
                qi.addBindValue(id);
                qi.addBindValue(it.item);
                qi.addBindValue(it.tamanho);
                qi.addBindValue(text(it.nomeArq));
                exec(qi);
            }
            // The key row commits together with the order, and the (account, order_key) primary
            // key refuses a second row with the same key.
            if (!o.key.isEmpty()) {
                QSqlQuery k(db);
                k.prepare(QStringLiteral("INSERT INTO order_keys (account, order_key, order_id) VALUES (?, ?, ?)"));
                k.addBindValue(text(o.account));
                k.addBindValue(o.key);
                k.addBindValue(id);
                exec(k);
            }
            if (!db.commit())
                throw std::runtime_error(db.lastError().text().toStdString());
            return id;
        } catch (...) {
            db.rollback();
            // Another server on the same database stored the same key since the look-up: its
            // insert of the key (PostgreSQL: the unique index; SQLite: the write lock taken after
            // another writer) refused ours, and nothing of ours was kept. The order that key made
            // is the answer.
            if (!o.key.isEmpty()) {
                // SQLite may refuse ours before the other writer has committed (our read snapshot
                // went stale): the look-up then waits for the write lock, so it sees what the
                // other kept. PostgreSQL refuses ours only once the other's insert is committed.
                const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
                std::optional<int> id;
                // A failed look-up clears the answer, so the original insert error is rethrown,
                // not this one.
                try {
                    if (sqlite)
                        exec(db, QStringLiteral("BEGIN IMMEDIATE"));
                    id = known();
                    if (sqlite)
                        exec(db, QStringLiteral("COMMIT"));
                } catch (const std::exception &) {
                    if (sqlite)
                        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                    id.reset();
                }
                if (id)
                    return answerKnown(*id);
            }
            throw;
        }
    });
}

std::optional<LabOrder> LabStore::order(int id)
{
    // Items come in item order, each joined to its receipt; an item without a receipt gets a null
    // sha256, which toString turns into an empty text.
    return run([&](QSqlDatabase &db) -> std::optional<LabOrder> {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM orders WHERE id = ?").arg(QLatin1String(kOrderColumns)));
        q.addBindValue(id);
        exec(q);
        if (!q.next())
            return std::nullopt;
        LabOrder o = readOrder(q);
        QSqlQuery qi(db);
        qi.prepare(QStringLiteral("SELECT i.item, i.tamanho, i.nome_arq, i.complete, i.size, i.stored_name,"
                                  " r.sha256 FROM items i LEFT JOIN item_receipts r"
                                  " ON r.order_id = i.order_id AND r.item = i.item"
                                  " WHERE i.order_id = ? ORDER BY i.item"));
        qi.addBindValue(id);
        exec(qi);
        while (qi.next())
            o.items.push_back({qi.value(0).toInt(), qi.value(1).toInt(), qi.value(2).toString(),
                               qi.value(3).toInt() != 0, qi.value(4).toLongLong(),
                               qi.value(5).toString(), qi.value(6).toString()});
        return o;
    });
}

// Marks the item complete, records its file's digest (replacing an earlier one) and drops its
// partial upload, all in one transaction, so either all three changes are kept or none.
void LabStore::setItemReceived(int orderId, int item, qint64 size, const QString &storedName,
                               const QString &sha256)
{
    run([&](QSqlDatabase &db) {
        if (!db.transaction())
            throw std::runtime_error(db.lastError().text().toStdString());
        try {
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "UPDATE items SET complete = 1, size = ?, stored_name = ? WHERE order_id = ? AND item = ?"));
            q.addBindValue(size);
            q.addBindValue(text(storedName));
            q.addBindValue(orderId);
            q.addBindValue(item);
            exec(q);
            QSqlQuery r(db);
            r.prepare(QStringLiteral("INSERT INTO item_receipts (order_id, item, sha256) VALUES (?, ?, ?)"
                                     " ON CONFLICT (order_id, item) DO UPDATE SET sha256 = excluded.sha256"));
            r.addBindValue(orderId);
            r.addBindValue(item);
            r.addBindValue(text(sha256));
            exec(r);
            QSqlQuery p(db);
            p.prepare(QStringLiteral("DELETE FROM partial_uploads WHERE order_id = ? AND item = ?"));
            p.addBindValue(orderId);
            p.addBindValue(item);
            exec(p);
            if (!db.commit())
                throw std::runtime_error(db.lastError().text().toStdString());
        } catch (...) {
            db.rollback();
            throw;
        }
    });
}

namespace {
// Reads the columns in kPartialColumns order, the order its two queries select.
LabPartial readPartial(QSqlQuery &q)
{
    return LabPartial{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                      q.value(3).toLongLong(), q.value(4).toString(), q.value(5).toLongLong()};
}
const char *const kPartialColumns = "order_id, item, file_name, size, sha256, updated";
} // namespace

// At most one partial upload exists per order item, as (order_id, item) is the table's primary
// key.
std::optional<LabPartial> LabStore::partial(int orderId, int item)
{
    return run([&](QSqlDatabase &db) -> std::optional<LabPartial> {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM partial_uploads WHERE order_id = ? AND item = ?")
                      .arg(QLatin1String(kPartialColumns)));
        q.addBindValue(orderId);
        q.addBindValue(item);
        exec(q);
        if (!q.next())
            return std::nullopt;
        return readPartial(q);
    });
}

// The upsert replaces any earlier partial upload of the item, whatever file it was of.
void LabStore::setPartial(const LabPartial &p)
{
    run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO partial_uploads (order_id, item, file_name, size, sha256, updated) VALUES (?, ?, ?, ?, ?, ?)"
            " ON CONFLICT (order_id, item) DO UPDATE SET file_name = excluded.file_name, size = excluded.size,"
            " sha256 = excluded.sha256, updated = excluded.updated"));
        q.addBindValue(p.orderId);
        q.addBindValue(p.item);
        q.addBindValue(text(p.fileName));
        q.addBindValue(p.size);
        q.addBindValue(text(p.sha256));
        q.addBindValue(p.updated);
        exec(q);
    });
}

// Removing a partial upload that does not exist changes nothing and raises no error.
void LabStore::removePartial(int orderId, int item)
{
    run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM partial_uploads WHERE order_id = ? AND item = ?"));
        q.addBindValue(orderId);
        q.addBindValue(item);
        exec(q);
    });
}

// Every partial upload of every order, sorted by order and then item.
std::vector<LabPartial> LabStore::partials()
{
    return run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM partial_uploads ORDER BY order_id, item")
                      .arg(QLatin1String(kPartialColumns)));
        exec(q);
        std::vector<LabPartial> out;
        while (q.next())
            out.push_back(readPartial(q));
        return out;
    });
}

// An unknown id updates no row and raises no error; the same holds for setCreated.
void LabStore::setStatus(int id, const QString &status)
{
    run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE orders SET status = ? WHERE id = ?"));
        q.addBindValue(text(status));
        q.addBindValue(id);
        exec(q);
    });
}

void LabStore::setCreated(int id, double created)
{
    run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE orders SET created = ? WHERE id = ?"));
        q.addBindValue(created);
        q.addBindValue(id);
        exec(q);
    });
}

// created is compared against whole day numbers, so the range [fromDay, toDay + 1) includes all of
// toDay: fromDay 10, toDay 12 returns created values from 10.0 up to, but not including, 13.0. The
// orders come without their items.
std::vector<LabOrder> LabStore::orders(const QString &account, int fromDay, int toDay)
{
    return run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM orders WHERE account = ? AND created >= ? AND created < ?"
                                 " ORDER BY id")
                      .arg(QLatin1String(kOrderColumns)));
        q.addBindValue(account);
        q.addBindValue(double(fromDay));
        q.addBindValue(double(toDay) + 1.0);
        exec(q);
        std::vector<LabOrder> out;
        while (q.next())
            out.push_back(readOrder(q));
        return out;
    });
}
