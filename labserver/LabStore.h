#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QSqlDatabase;

struct LabAccount
{
    QString code;
    QString nome;
    QString vendedor;
};

struct LabItem
{
    int item = 0;
    int tamanho = 0;
    QString nomeArq;
    bool complete = false; // arrived whole, with the announced size
    qint64 size = 0;
    QString storedName;    // file name inside the order's folder once complete
    QString sha256;        // the verified digest of the stored file (hex), once complete
};

// An upload broken off before its end, kept so that the client can send only the rest. Its bytes
// are in the order's folder as ".upload-<item>.part"; their count is that file's length.
struct LabPartial
{
    int orderId = 0;
    int item = 0;
    QString fileName;
    qint64 size = 0;       // the whole file's announced size
    QString sha256;        // the whole file's announced digest (hex; empty when none was sent)
    qint64 updated = 0;    // seconds since the epoch of the last bytes received
};

struct LabOrder
{
    int id = 0;
    QString account;
    QString kind;         // "P" order (InserirPedido), "E" binding order (InserirEncadernacao)
    double created = 0;   // day count since 30 December 1899, server local time
    QString status;
    QString nome;
    QString obs;
    int idEncad = 0;      // the server's binding number, 0 for none
    QString tipoEncad;    // the binding's kind code
    QString key;          // the client's key for the order (empty: none was sent)
    QByteArray body;      // the marshalled object as it arrived
    std::vector<LabItem> items;
};

// The reference server's own store of accounts, orders and their items, through Qt SQL: an SQLite
// file (the default), or a PostgreSQL database that several servers share. Every statement runs
// on one database thread of the store (a Qt SQL connection belongs to its thread), so callers on
// any thread are served one at a time. Errors raise std::runtime_error.
class LabStore
{
public:
    // `location`: an SQLite file, or postgresql://[user[:password]@]host[:port]/database[?option=value&...]
    // (the options are libpq's, e.g. sslmode=require; without a password libpq's PGPASSWORD or
    // ~/.pgpass apply).
    explicit LabStore(const QString &location);
    ~LabStore();
    LabStore(const LabStore &) = delete;
    LabStore &operator=(const LabStore &) = delete;

    // Adds the account or resets its password and data. Only a salted PBKDF2 hash is kept.
    void setAccount(const QString &code, const QString &password, const QString &nome,
                    const QString &vendedor);
    // Whether the password is the account's; a code without an account costs the same work.
    bool checkPassword(const QString &code, const QString &password);
    std::optional<LabAccount> account(const QString &code);

    // Numbers the order (numbers start at 1001) and stores it with its items. An order whose key
    // the account already used is not stored again: its number is answered (and *existed set).
    // That holds also when another server on the same database stores the same key at the same
    // moment: the key's unique index refuses the second insert, and the order the first made is
    // answered. `afterKeyLookup` runs when a new key has been looked up, before anything is
    // stored (a test switch holds registrations there).
    int insertOrder(const LabOrder &order, bool *existed = nullptr,
                    const std::function<void()> &afterKeyLookup = {});
    std::optional<LabOrder> order(int id);
    void setItemReceived(int orderId, int item, qint64 size, const QString &storedName,
                         const QString &sha256 = {});

    // Partial uploads, one per order item at most.
    std::optional<LabPartial> partial(int orderId, int item);
    void setPartial(const LabPartial &p);
    void removePartial(int orderId, int item);
    std::vector<LabPartial> partials();
    void setStatus(int id, const QString &status);
    // Moves the order's creation moment (day count); for tests of date ranges.
    void setCreated(int id, double created);
    // The account's orders created on days fromDay..toDay (whole day counts), in number order.
    std::vector<LabOrder> orders(const QString &account, int fromDay, int toDay);

    static bool validAccountCode(const QString &code);
    static bool isServerLocation(const QString &location); // PostgreSQL
    // The location as it may be shown or logged: never the password.
    static QString describe(const QString &location);

private:
    void post(std::function<void()> job);
    template <class F> auto run(F f) -> decltype(f(std::declval<QSqlDatabase &>()));
    void threadMain(const QString &location, std::promise<void> &opened);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    QSqlDatabase *m_db = nullptr; // lives on m_thread

    // Passwords already proven against the stored hash, so that each request of a logged-in
    // customer does not pay for a full PBKDF2 run: code -> (stored hash at the time, keyed digest
    // of the password). Only the proven password is recognised from it; it never refuses.
    std::mutex m_cacheMutex;
    std::map<QString, std::pair<QByteArray, QByteArray>> m_proven;
    QByteArray m_cacheKey;
    QByteArray m_dummySalt, m_dummyHash; // what a code without an account is checked against
};
