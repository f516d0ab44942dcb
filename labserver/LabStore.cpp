#include "LabStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) != 1)
        throw std::runtime_error("no random bytes available");
    return b;
}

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

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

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

const char *const kOrderColumns =
    "id, account, kind, created, status, nome, obs, idencad, tipoencad, body";

} // namespace

LabStore::LabStore(const QString &file)
{
    m_cacheKey = randomBytes(32);
    std::promise<void> opened;
    auto ready = opened.get_future();
    m_thread = std::thread([this, file, &opened] { threadMain(file, opened); });
    try {
        ready.get();
    } catch (...) {
        m_thread.join();
        throw;
    }
}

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

void LabStore::threadMain(const QString &file, std::promise<void> &opened)
{
    const QString name = QStringLiteral("labstore-%1").arg(quintptr(this));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        try {
            if (!db.open())
                throw std::runtime_error("cannot open the store " + file.toStdString() + ": "
                                         + db.lastError().text().toStdString());
            exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(db, QStringLiteral(
                         "CREATE TABLE IF NOT EXISTS accounts (code TEXT PRIMARY KEY, salt BLOB NOT NULL,"
                         " hash BLOB NOT NULL, iterations INTEGER NOT NULL, nome TEXT NOT NULL,"
                         " vendedor TEXT NOT NULL)"));
            exec(db, QStringLiteral(
                         "CREATE TABLE IF NOT EXISTS orders (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " account TEXT NOT NULL, kind TEXT NOT NULL, created REAL NOT NULL,"
                         " status TEXT NOT NULL, nome TEXT NOT NULL, obs TEXT NOT NULL,"
                         " idencad INTEGER NOT NULL, tipoencad TEXT NOT NULL, body BLOB NOT NULL)"));
            exec(db, QStringLiteral(
                         "CREATE TABLE IF NOT EXISTS items (order_id INTEGER NOT NULL, item INTEGER NOT NULL,"
                         " tamanho INTEGER NOT NULL, nome_arq TEXT NOT NULL, complete INTEGER NOT NULL,"
                         " size INTEGER NOT NULL, stored_name TEXT NOT NULL,"
                         " PRIMARY KEY (order_id, item))"));
            // Server numbers start at 1001, far from the client's own local numbers.
            exec(db, QStringLiteral(
                         "INSERT INTO sqlite_sequence (name, seq) SELECT 'orders', 1000 WHERE NOT EXISTS"
                         " (SELECT 1 FROM sqlite_sequence WHERE name = 'orders')"));
        } catch (...) {
            opened.set_exception(std::current_exception());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return;
        }
        m_db = &db;
        opened.set_value();

        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
        m_db = nullptr;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void LabStore::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

template <class F> auto LabStore::run(F f) -> decltype(f(std::declval<QSqlDatabase &>()))
{
    using R = decltype(f(std::declval<QSqlDatabase &>()));
    std::packaged_task<R()> task([this, &f] { return f(*m_db); });
    auto result = task.get_future();
    post([&task] { task(); });
    return result.get();
}

bool LabStore::validAccountCode(const QString &code)
{
    if (code.isEmpty() || code.size() > 64)
        return false;
    for (QChar c : code)
        if (c == QLatin1Char(':') || c.category() == QChar::Other_Control || c.isSpace())
            return false;
    return true;
}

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
    const std::optional<Row> row = run([&](QSqlDatabase &db) -> std::optional<Row> {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT salt, hash, iterations FROM accounts WHERE code = ?"));
        q.addBindValue(code);
        exec(q);
        if (!q.next())
            return std::nullopt;
        return Row{q.value(0).toByteArray(), q.value(1).toByteArray(), q.value(2).toInt()};
    });
    if (!row || password.isEmpty())
        return false;

    const QByteArray digest = keyedDigest(m_cacheKey, code, password);
    {
        std::lock_guard lock(m_cacheMutex);
        auto it = m_proven.find(code);
        if (it != m_proven.end() && sameBytes(it->second.first, row->hash))
            return sameBytes(it->second.second, digest);
    }
    const bool ok = sameBytes(pbkdf2(password, row->salt, row->iterations), row->hash);
    if (ok) {
        std::lock_guard lock(m_cacheMutex);
        m_proven[code] = {row->hash, digest};
    }
    return ok;
}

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

int LabStore::insertOrder(const LabOrder &o)
{
    return run([&](QSqlDatabase &db) {
        if (!db.transaction())
            throw std::runtime_error(db.lastError().text().toStdString());
        try {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO orders (account, kind, created, status, nome, obs,"
                                     " idencad, tipoencad, body) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)"));
            q.addBindValue(text(o.account));
            q.addBindValue(text(o.kind));
            q.addBindValue(o.created);
            q.addBindValue(text(o.status));
            q.addBindValue(text(o.nome));
            q.addBindValue(text(o.obs));
            q.addBindValue(text(o.tipoEncad));
            q.addBindValue(o.body);
            exec(q);
            const int id = q.lastInsertId().toInt();
            if (o.idEncad != 0) { // a binding order: its binding takes the order's number
                QSqlQuery u(db);
                u.prepare(QStringLiteral("UPDATE orders SET idencad = id WHERE id = ?"));
                u.addBindValue(id);
                exec(u);
            }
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
            if (!db.commit())
                throw std::runtime_error(db.lastError().text().toStdString());
            return id;
        } catch (...) {
            db.rollback();
            throw;
        }
    });
}

std::optional<LabOrder> LabStore::order(int id)
{
    return run([&](QSqlDatabase &db) -> std::optional<LabOrder> {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM orders WHERE id = ?").arg(QLatin1String(kOrderColumns)));
        q.addBindValue(id);
        exec(q);
        if (!q.next())
            return std::nullopt;
        LabOrder o = readOrder(q);
        QSqlQuery qi(db);
        qi.prepare(QStringLiteral("SELECT item, tamanho, nome_arq, complete, size, stored_name FROM items"
                                  " WHERE order_id = ? ORDER BY item"));
        qi.addBindValue(id);
        exec(qi);
        while (qi.next())
            o.items.push_back({qi.value(0).toInt(), qi.value(1).toInt(), qi.value(2).toString(),
                               qi.value(3).toInt() != 0, qi.value(4).toLongLong(),
                               qi.value(5).toString()});
        return o;
    });
}

void LabStore::setItemReceived(int orderId, int item, qint64 size, const QString &storedName)
{
    run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "UPDATE items SET complete = 1, size = ?, stored_name = ? WHERE order_id = ? AND item = ?"));
        q.addBindValue(size);
        q.addBindValue(text(storedName));
        q.addBindValue(orderId);
        q.addBindValue(item);
        exec(q);
    });
}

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
