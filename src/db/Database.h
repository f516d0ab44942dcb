#pragma once

#include "LvError.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <exception>
#include <initializer_list>
#include <memory>
#include <type_traits>

// Access to the local Firebird database (embedded engine, no server process).
//
// Every routine follows one pattern:
//   - reads:  dbRead([&](DbConnection &db) { auto q = db.query("select … where ID = ?", {id}); … });
//   - writes: dbWrite([&](DbTransaction &tx) { tx.call("SPSETSTAUSPEDIDO", {id, st}); });
//   - a multi-step write shares one DbTransaction and passes it to every step, then commits once.
// A DbConnection is one QSqlDatabase with a connection name of its own. On a thread that keeps its
// connection (LocalDatabase::ThreadConnection, held by the program's long-lived threads for their
// whole life) every DbConnection reuses that one open connection; elsewhere, and for a second
// DbConnection while one is in use on the same thread, it is opened for one operation and removed
// when the object goes away, also when an error is raised. Values always
// travel as bound parameters ('?'), never inside the statement text. Every failure raises
// ELumivista carrying the database's own message; a DbTransaction that is not committed rolls back.
// Objects of these classes belong to the thread that made them; none is shared between threads.

class DbConnection;

// The connection definition named "Lumivista" in the definition file beside the executable.
struct DbConnectionDefinition
{
    QString driver;       // "Firebird"
    QString databaseFile; // full path of the database file
    QString user;
    QString password;
};

namespace LocalDatabase {

inline const QString kConnectionName = QStringLiteral("Lumivista");
inline const QString kDefinitionFile = QStringLiteral("dbconnections.ini");

// Reads the named connection from the definition file in the program folder; the database file is
// resolved against the program folder. Raises ELumivista when the file or the connection is missing.
DbConnectionDefinition definition(const QString &connectionName = kConnectionName);

// While an object of this class lives, the thread that made it keeps one open connection to the
// local database and every DbConnection of the thread uses it, instead of attaching the database
// anew for each routine (which costs more than the routine itself). The kept connection follows
// the database file: when the program folder or its definition names another file, the next use
// closes the old connection and opens the new one. Made and destroyed on the same thread; nested
// objects share the outer one's connection, which closes with the outermost.
class ThreadConnection
{
public:
    ThreadConnection();
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection &) = delete;
    ThreadConnection &operator=(const ThreadConnection &) = delete;
    // Whether the calling thread keeps a connection now.
    static bool active();
};

} // namespace LocalDatabase

// The result of one statement: rows are read forward once. Columns are read by name (as the
// statement names them, upper case) or by position; NULL reads as 0, an empty text or an invalid
// date-time. Asking for a column the statement does not have raises ELumivista.
class DbQuery
{
public:
    DbQuery(DbQuery &&) noexcept = default;
    DbQuery &operator=(DbQuery &&) noexcept = default;
    DbQuery(const DbQuery &) = delete;
    DbQuery &operator=(const DbQuery &) = delete;

    // Binds `values` in order and runs the prepared statement again (DbConnection::prepare): one
    // statement serves many rows of a bulk write.
    DbQuery &run(const QVariantList &values = {});

    bool next();
    QVariant value(int column) const;
    QVariant value(const char *column) const;
    int integer(const char *column) const { return value(column).toInt(); }
    double real(const char *column) const { return value(column).toDouble(); }
    QString text(const char *column) const { return value(column).toString(); }
    QDateTime timestamp(const char *column) const { return value(column).toDateTime(); }

    QSqlQuery &sqlQuery() { return m_query; }

private:
    friend class DbConnection;
    explicit DbQuery(QSqlQuery q) : m_query(std::move(q)) {}
    int indexOf(const char *column) const;

    QSqlQuery m_query;
};

// One open connection to the local database.
class DbConnection
{
public:
    // Opens the named connection "Lumivista".
    DbConnection();
    // Opens the database file that `definition` names (used when the file is being created).
    explicit DbConnection(const DbConnectionDefinition &definition);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // Prepares `sql` with '?' placeholders, binds `values` in order and runs it. Result rows, if
    // any, are read from the answer. Without an open transaction the engine commits the statement
    // on its own.
    DbQuery query(const QString &sql, std::initializer_list<QVariant> values = {});
    DbQuery query(const QString &sql, const QVariantList &values);
    // Prepares `sql` once without running it; run(values) then executes it as often as needed.
    DbQuery prepare(const QString &sql);
    // The same for a statement without result rows.
    void exec(const QString &sql, std::initializer_list<QVariant> values = {});
    void exec(const QString &sql, const QVariantList &values);
    // Runs stored procedure `procedure` with the in parameters in order. Its out parameters are the
    // one row of the answer (call next() once), by name ("P_ID") or position.
    DbQuery call(const QString &procedure, std::initializer_list<QVariant> in = {});
    DbQuery call(const QString &procedure, const QVariantList &in);
    // Runs statement text as it stands, without placeholders (schema and data files).
    void execScript(const QString &statement);

    bool inTransaction() const { return m_inTransaction; }
    QSqlDatabase &database() { return m_db; }

private:
    friend class DbTransaction;
    void open(const DbConnectionDefinition &definition);
    void begin();
    void commit();
    void rollback() noexcept;

    QString m_name;
    QSqlDatabase m_db;
    bool m_inTransaction = false;
    bool m_kept = false; // the thread's kept connection: left open when this object goes
};

// One transaction on one connection (its own, or one the caller already holds). Rolls back when it
// is destroyed without commit(), so an error anywhere leaves nothing written.
class DbTransaction
{
public:
    DbTransaction();                                   // on a new connection of its own
    explicit DbTransaction(DbConnection &connection); // on the caller's connection
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    void commit();
    DbConnection &connection() { return *m_connection; }

    DbQuery query(const QString &sql, std::initializer_list<QVariant> values = {})
    {
        return m_connection->query(sql, values);
    }
    DbQuery query(const QString &sql, const QVariantList &values)
    {
        return m_connection->query(sql, values);
    }
    DbQuery prepare(const QString &sql) { return m_connection->prepare(sql); }
    void exec(const QString &sql, std::initializer_list<QVariant> values = {})
    {
        m_connection->exec(sql, values);
    }
    void exec(const QString &sql, const QVariantList &values) { m_connection->exec(sql, values); }
    DbQuery call(const QString &procedure, std::initializer_list<QVariant> in = {})
    {
        return m_connection->call(procedure, in);
    }
    DbQuery call(const QString &procedure, const QVariantList &in)
    {
        return m_connection->call(procedure, in);
    }

private:
    std::unique_ptr<DbConnection> m_own;
    DbConnection *m_connection = nullptr;
    bool m_done = false;
};

namespace DbDetail {
// Runs `work`, turning any other standard exception into ELumivista with the same text.
template <class F>
decltype(auto) asLumivistaError(F &&work)
{
    try {
        return work();
    } catch (const ELumivista &) {
        throw;
    } catch (const std::exception &e) {
        throw ELumivista(QString::fromUtf8(e.what()));
    }
}
} // namespace DbDetail

// A read: one connection for the duration of `work(DbConnection &)`, no explicit transaction.
template <class F>
decltype(auto) dbRead(F &&work)
{
    return DbDetail::asLumivistaError([&]() -> decltype(auto) {
        DbConnection db;
        return work(db);
    });
}

// A write: one connection and one transaction for `work(DbTransaction &)`, committed when it
// returns normally, rolled back when it raises.
template <class F>
decltype(auto) dbWrite(F &&work)
{
    return DbDetail::asLumivistaError([&]() -> decltype(auto) {
        DbTransaction tx;
        if constexpr (std::is_void_v<std::invoke_result_t<F &, DbTransaction &>>) {
            work(tx);
            tx.commit();
        } else {
            auto result = work(tx);
            tx.commit();
            return result;
        }
    });
}
