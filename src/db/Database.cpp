/*
 * Wraps Qt's QIBASE driver in connection, statement and transaction objects that raise ELumivista
 * with the engine's own text on failure. Each connection is registered under a process-unique name
 * from an atomic counter. On a thread holding a ThreadConnection, a heap KeptConnection behind a
 * thread-local pointer records one open connection; the default DbConnection constructor takes it
 * when it is free and reopens it when the file changed or the link closed. DbConnection::query
 * prepares, binds through bindable and executes. DbTransaction begins in its constructor and rolls
 * back in its destructor unless commit succeeded.
 */
#include "Database.h"

#include "IniFile.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>

namespace {

const QString kQtDriver = QStringLiteral("QIBASE");

QString databaseMessage(const QSqlError &e)
{
    // Prefers the engine's message and falls back to the driver's text when the engine gave none.
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

QString nextConnectionName()
{
    // The counter is shared by all threads, so names never collide: the first call yields
    // Lumivista#1, the next Lumivista#2.
    static std::atomic<quint64> counter{0};
    return QStringLiteral("Lumivista#%1").arg(++counter);
}

// A text bound as a parameter is never NULL: a null QString would otherwise reach the database as
// NULL, while the program reads every text column back as a value.
QVariant bindable(const QVariant &v)
{
    // Only a null string is replaced; an empty non-null text and values of other types pass
    // unchanged.
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant(QString(QLatin1String("")));
    return v;
}


// The connection a thread keeps while a ThreadConnection lives on it.
struct KeptConnection
{
    int keepers = 0;    // ThreadConnection objects alive on the thread
    bool inUse = false; // a DbConnection is using it now
    QString name;       // its QSqlDatabase name, empty while none is open
    QString file;       // the database file it was opened for
};

// Null on a thread with no live ThreadConnection; the first of them allocates the record and the
// last frees it.
thread_local KeptConnection *t_kept = nullptr;

void closeKept(KeptConnection &k)
{
    if (k.name.isEmpty())
        return;
    {
        // The handle is scoped so it is released before removeDatabase, which needs no
        // QSqlDatabase copy of that name still alive.
        QSqlDatabase db = QSqlDatabase::database(k.name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(k.name);
    // An empty name marks that nothing is open, so the next DbConnection on the thread opens anew.
    k.name.clear();
    k.file.clear();
}

} // namespace

namespace LocalDatabase {

ThreadConnection::ThreadConnection()
{
    if (!t_kept)
        t_kept = new KeptConnection;
    // Nested objects only raise the count; they share whatever connection the record holds.
    ++t_kept->keepers;
}

ThreadConnection::~ThreadConnection()
{
    // Only the last keeper closes the connection and frees the record.
    if (--t_kept->keepers > 0)
        return;
    closeKept(*t_kept);
    delete t_kept;
    t_kept = nullptr;
}

bool ThreadConnection::active()
{
    return t_kept != nullptr;
}


DbConnectionDefinition definition(const QString &connectionName)
{
    // The file is read on every call, so a changed definition takes effect with the next
    // DbConnection.
    const QString file = ProgramFolder::file(kDefinitionFile);
    if (!QFileInfo::exists(file))
        throw ELumivista(QStringLiteral("Arquivo de definição do banco de dados não encontrado: ")
                         + QDir::toNativeSeparators(file));
    DbConnectionDefinition d;
    d.driver = IniFile::readString(file, connectionName, QStringLiteral("DriverName"), QString());
    const QString database =
        IniFile::readString(file, connectionName, QStringLiteral("Database"), QString());
    if (d.driver.isEmpty() || database.isEmpty())
        throw ELumivista(QStringLiteral("A conexão \"%1\" não está definida em %2.")
                             .arg(connectionName, QDir::toNativeSeparators(file)));
    // A relative Database entry is resolved against the program folder, e.g. data/lv.fdb becomes
    // that folder's data/lv.fdb; an absolute entry stays as it is.
    d.databaseFile = QDir::cleanPath(QDir(ProgramFolder::path()).absoluteFilePath(database));
    d.user = IniFile::readString(file, connectionName, QStringLiteral("User_Name"), QString());
    d.password = IniFile::readString(file, connectionName, QStringLiteral("Password"), QString());
    return d;
}

} // namespace LocalDatabase

// ---- DbQuery -----------------------------------------------------------------------------------

DbQuery &DbQuery::run(const QVariantList &values)
{
    // Positions are bound from 0 in list order, matching the '?' marks left to right.
    for (qsizetype i = 0; i < values.size(); ++i)
        m_query.bindValue(int(i), bindable(values.at(i)));
    if (!m_query.exec())
        throw ELumivista(databaseMessage(m_query.lastError()));
    return *this;
}

bool DbQuery::next()
{
    if (m_query.next())
        return true;
    // QSqlQuery::next returns false both at the end and on error; only a valid lastError tells
    // them apart.
    if (m_query.lastError().isValid())
        throw ELumivista(databaseMessage(m_query.lastError()));
    return false;
}

int DbQuery::indexOf(const char *column) const
{
    const int i = m_query.record().indexOf(QLatin1String(column));
    // Raising instead of passing -1 on stops a misnamed column from reading as an invalid
    // QVariant.
    if (i < 0)
        throw ELumivista(QStringLiteral("Coluna desconhecida na consulta: %1")
                             .arg(QLatin1String(column)));
    return i;
}

QVariant DbQuery::value(int column) const
{
    return m_query.value(column);
}

QVariant DbQuery::value(const char *column) const
{
    return m_query.value(indexOf(column));
}

// ---- DbConnection ------------------------------------------------------------------------------

DbConnection::DbConnection()
{
    // The definition is read first, so a missing or incomplete file raises before any connection
    // state changes.
    const DbConnectionDefinition def = LocalDatabase::definition();
    // No ThreadConnection, or the kept connection is held by an outer DbConnection on this thread:
    // a private connection is opened and removed with this object.
    if (!t_kept || t_kept->inUse) {
        open(def);
        return;
    }
    KeptConnection &k = *t_kept;
    if (!k.name.isEmpty() && (k.file != def.databaseFile || !QFileInfo::exists(def.databaseFile)
                              || !QSqlDatabase::database(k.name, false).isOpen()))
        closeKept(k); // another program folder or database file, or a connection that broke
    // Here nothing is kept, or the stale connection was just closed; the one open() makes becomes
    // the kept one.
    if (k.name.isEmpty()) {
        open(def);
        k.name = m_name;
        k.file = def.databaseFile;
    } else {
        m_name = k.name;
        // The second argument false takes the registered handle without reopening it.
        m_db = QSqlDatabase::database(k.name, false);
    }
    // inUse stays set until the destructor, so a nested DbConnection meanwhile gets its own
    // connection.
    k.inUse = true;
    m_kept = true;
}

DbConnection::DbConnection(const DbConnectionDefinition &definition)
{
    open(definition);
}

void DbConnection::open(const DbConnectionDefinition &def)
{
    // Only Firebird is accepted, compared case-insensitively, since QIBASE is the one driver this
    // class sets up.
    if (def.driver.compare(QLatin1String("Firebird"), Qt::CaseInsensitive) != 0)
        throw ELumivista(
            QStringLiteral("Driver de banco de dados não suportado: %1").arg(def.driver));
    if (!QSqlDatabase::isDriverAvailable(kQtDriver))
        throw ELumivista(QStringLiteral(
            "O acesso ao banco de dados Firebird (driver QIBASE do Qt) não está instalado."));
    const QString nativeFile = QDir::toNativeSeparators(def.databaseFile);
    // Checked first so a missing file is reported with its path rather than as a driver error.
    if (!QFileInfo::exists(def.databaseFile))
        throw ELumivista(QStringLiteral("Banco de dados local não encontrado: ") + nativeFile);

    m_name = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(kQtDriver, m_name);
    m_db.setDatabaseName(def.databaseFile);
    m_db.setUserName(def.user);
    m_db.setPassword(def.password);
    // Text is exchanged as UTF-8, the character set the database is created with.
    m_db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!m_db.open()) {
        const QString message = databaseMessage(m_db.lastError());
        // The handle is dropped before removeDatabase so the failed name is unregistered and not
        // left behind.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw ELumivista(QStringLiteral("Não foi possível abrir o banco de dados local %1: %2")
                             .arg(nativeFile, message));
    }
}

DbConnection::~DbConnection()
{
    // Runs for kept connections too, so nothing uncommitted carries over to the next routine that
    // reuses it.
    if (m_inTransaction)
        rollback();
    // A kept connection stays open and registered; only the in-use mark is cleared for the next
    // DbConnection on the thread.
    if (m_kept) {
        m_db = QSqlDatabase();
        if (t_kept)
            t_kept->inUse = false;
        return;
    }
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

DbQuery DbConnection::query(const QString &sql, std::initializer_list<QVariant> values)
{
    return query(sql, QVariantList(values));
}

DbQuery DbConnection::query(const QString &sql, const QVariantList &values)
{
    DbQuery q = prepare(sql);
    q.run(values);
    return q;
}

DbQuery DbConnection::prepare(const QString &sql)
{
    QSqlQuery q(m_db);
    // Forward-only spares the driver from caching rows; DbQuery only moves forward.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw ELumivista(databaseMessage(q.lastError()));
    return DbQuery(std::move(q));
}

void DbConnection::exec(const QString &sql, std::initializer_list<QVariant> values)
{
    query(sql, QVariantList(values));
}

void DbConnection::exec(const QString &sql, const QVariantList &values)
{
    query(sql, values);
}

DbQuery DbConnection::call(const QString &procedure, std::initializer_list<QVariant> in)
{
    return call(procedure, QVariantList(in));
}

DbQuery DbConnection::call(const QString &procedure, const QVariantList &in)
{
    // The name is part of the statement, so it must be a plain identifier.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    // Only a letter followed by letters, digits, _ or $ passes: SPSETSTAUSPEDIDO is accepted, "X;
    // DROP" raises.
    if (!identifier.match(procedure).hasMatch())
        throw ELumivista(QStringLiteral("Nome de procedimento inválido: %1").arg(procedure));
    QString sql = QStringLiteral("EXECUTE PROCEDURE ") + procedure;
    // One mark per input: three inputs give EXECUTE PROCEDURE NAME(?, ?, ?), none give the bare
    // name.
    if (!in.isEmpty()) {
        QStringList marks;
        for (qsizetype i = 0; i < in.size(); ++i)
            marks << QStringLiteral("?");
        sql += QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    return query(sql, in);
}

void DbConnection::execScript(const QString &statement)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Executed without prepare or binding, so DDL and script text run exactly as given.
    if (!q.exec(statement))
        throw ELumivista(databaseMessage(q.lastError()));
}

void DbConnection::begin()
{
    // Transactions do not nest on one connection; a second begin raises rather than joining the
    // first.
    if (m_inTransaction)
        throw ELumivista(QStringLiteral("Já existe uma transação aberta nesta conexão."));
    if (!m_db.transaction())
        throw ELumivista(databaseMessage(m_db.lastError()));
    m_inTransaction = true;
}

void DbConnection::commit()
{
    if (!m_db.commit())
        throw ELumivista(databaseMessage(m_db.lastError()));
    // Cleared only after a successful commit, so a failed commit still leaves the destructor to
    // roll back.
    m_inTransaction = false;
}

void DbConnection::rollback() noexcept
{
    // Any rollback error is ignored, so this can run from destructors.
    m_db.rollback();
    m_inTransaction = false;
}

// ---- DbTransaction -----------------------------------------------------------------------------

DbTransaction::DbTransaction()
    : m_own(std::make_unique<DbConnection>()), m_connection(m_own.get())
{
    // m_own is declared before m_connection, so the owned connection exists when its pointer is
    // taken.
    m_connection->begin();
}

DbTransaction::DbTransaction(DbConnection &connection) : m_connection(&connection)
{
    m_connection->begin();
}

DbTransaction::~DbTransaction()
{
    // A transaction not committed, also when commit threw, is rolled back; a committed one leaves
    // the connection alone.
    if (!m_done)
        m_connection->rollback();
}

void DbTransaction::commit()
{
    m_connection->commit();
    // Set only after the connection's commit returns, so a throwing commit still rolls back on
    // destruction.
    m_done = true;
}
