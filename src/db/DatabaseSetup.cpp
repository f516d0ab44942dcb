/*
 * Creates, upgrades and loads the local Firebird database. Under a process-wide mutex,
 * createIfMissing either adds missing columns to an existing file or builds a new one under a
 * temporary name: the client API creates an empty database with forced writes off, the bundled
 * schema script is split and run over a DbConnection, forced writes are switched on and the file
 * is renamed into place. splitScript cuts isql-style text into single statements, honouring
 * comments, quotes, SET TERM and COMMIT. DatabaseHold attaches the database from a background
 * thread and detaches it on destruction.
 */
#include "DatabaseSetup.h"

#include "Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QUuid>
#include <thread>

#include <ibase.h>

namespace {

// The engine's message for a failed client call.
QString statusMessage(const ISC_STATUS *status)
{
    QString msg;
    char buf[512];
    const ISC_STATUS *p = status;
    // fb_interpret moves p through the status vector and returns 0 after the last message;
    // messages are joined with " - ".
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!msg.isEmpty())
            msg += QLatin1String(" - ");
        msg += QString::fromUtf8(buf);
    }
    return msg;
}

void appendText(QByteArray &dpb, char item, const QByteArray &value)
{
    dpb.append(item);
    dpb.append(char(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

void appendInt(QByteArray &dpb, char item, quint32 value)
{
    dpb.append(item);
    dpb.append(char(4));
    for (int i = 0; i < 4; ++i)
        dpb.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray baseDpb(const DbConnectionDefinition &def)
{
    QByteArray dpb;
    // The version byte must lead the buffer; every item follows it.
    dpb.append(char(isc_dpb_version1));
    appendText(dpb, isc_dpb_user_name, def.user.toUtf8());
    appendText(dpb, isc_dpb_password, def.password.toUtf8());
    appendText(dpb, isc_dpb_lc_ctype, "UTF8");
    return dpb;
}

[[noreturn]] void raiseCreationError(const QString &file, const ISC_STATUS *status)
{
    throw ELumivista(QStringLiteral("Não foi possível criar o banco de dados local %1: %2")
                         .arg(QDir::toNativeSeparators(file), statusMessage(status)));
}

// An empty database file (UTF8, dialect 3) made through the client library. Its writes are not
// forced to disk while the schema goes in (a half-made file is thrown away anyway).
void createEmptyDatabase(const QString &file, const DbConnectionDefinition &def)
{
    QByteArray dpb = baseDpb(def);
    // Creation-only settings follow the shared user, password and character-set items.
    appendInt(dpb, isc_dpb_page_size, 8192);
    appendInt(dpb, isc_dpb_sql_dialect, SQL_DIALECT_V6);
    appendText(dpb, isc_dpb_set_db_charset, "UTF8");
    appendInt(dpb, isc_dpb_force_write, 0);

    const QByteArray path = QFile::encodeName(file);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_create_database(status, static_cast<unsigned short>(path.size()), path.constData(), &db,
                        static_cast<short>(dpb.size()), dpb.constData(), 0);
    // Failure shows as 1 followed by a nonzero code; on success the new file is detached at once
    // so later steps can open it.
    if (status[0] == 1 && status[1] != 0)
        raiseCreationError(file, status);
    isc_detach_database(status, &db);
}

// From now on every commit reaches the disk before it returns (the engine's normal setting).
void forceWrites(const QString &file, const DbConnectionDefinition &def)
{
    QByteArray dpb = baseDpb(def);
    // Attaching with force_write 1 changes the setting stored in the file, which stays after
    // detach.
    appendInt(dpb, isc_dpb_force_write, 1);
    const QByteArray path = QFile::encodeName(file);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_attach_database(status, static_cast<short>(path.size()), path.constData(), &db,
                        static_cast<short>(dpb.size()), dpb.constData());
    if (status[0] == 1 && status[1] != 0)
        raiseCreationError(file, status);
    isc_detach_database(status, &db);
}

QMutex &creationMutex()
{
    // Built on first use; it serialises creation among threads of this process only.
    static QMutex m;
    return m;
}

QString readTextFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ELumivista(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                             .arg(QDir::toNativeSeparators(path), f.errorString()));
    return QString::fromUtf8(f.readAll());
}

// Columns added after the first installations: a database made before them gets them (empty)
// the first time this version opens it. Nothing else of an existing file is changed.
void addDeliveryColumns(const DbConnectionDefinition &def)
{
    // Each row names table, column and type; a later column reaches old files by being listed
    // here.
    static const struct { const char *table, *column, *type; } added[] = {
        {"PEDIDOS", "CHAVE", "VARCHAR(36)"},
        {"PEDIDOS_ITENS", "RECIBO", "VARCHAR(64)"},
    };
    DbConnection db(def);
    for (const auto &a : added) {
        // RDB$RELATION_FIELDS has one row per column, so a count of 0 means the column is absent.
        DbQuery q = db.query(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?"
                                            " AND RDB$FIELD_NAME = ?"),
                             {QString::fromLatin1(a.table), QString::fromLatin1(a.column)});
        if (q.next() && q.value(0).toInt() == 0)
            db.execScript(QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                              .arg(QLatin1String(a.table), QLatin1String(a.column), QLatin1String(a.type)));
    }
}

} // namespace

namespace LocalDatabase {

bool exists()
{
    // Reads the definition on each call and raises when it is missing rather than answering false.
    return QFileInfo::exists(definition().databaseFile);
}

QString schemaScript()
{
    // The schema comes from the Qt resource system, built into the executable.
    return readTextFile(QStringLiteral(":/sql/lumivista.sql"));
}

struct DatabaseHold::State
{
    // Set by the attach thread; stays 0 when the file was missing or the attach failed.
    isc_db_handle db = 0;
    std::thread attach;
};

DatabaseHold::DatabaseHold() : m_state(std::make_unique<State>())
{
    // The raw State pointer stays valid because the destructor joins the thread before m_state is
    // freed.
    m_state->attach = std::thread([state = m_state.get()] {
        // Every error, a missing definition included, is swallowed; db then stays 0 and nothing is
        // detached later.
        try {
            // The client API directly (no Qt driver): this may run before the application object.
            const DbConnectionDefinition def = definition();
            if (!QFileInfo::exists(def.databaseFile))
                return;
            const QByteArray dpb = baseDpb(def);
            const QByteArray path = QFile::encodeName(def.databaseFile);
            ISC_STATUS_ARRAY status = {};
            isc_attach_database(status, static_cast<short>(path.size()), path.constData(), &state->db,
                                static_cast<short>(dpb.size()), dpb.constData());
        } catch (...) {
        }
    });
}

void DatabaseHold::waitUntilAttached()
{
    // Joinable only until the first join, so repeated calls and the destructor's call do nothing
    // more.
    if (m_state->attach.joinable())
        m_state->attach.join();
}

DatabaseHold::~DatabaseHold()
{
    // Joining first ensures the thread no longer writes state->db when it is read and detached.
    waitUntilAttached();
    if (m_state->db) {
        ISC_STATUS_ARRAY status = {};
        isc_detach_database(status, &m_state->db);
    }
}

bool createIfMissing()
{
    // The lock covers check, build and rename, so two threads of this process never build at once.
    QMutexLocker lock(&creationMutex());
    const DbConnectionDefinition def = definition();
    if (QFileInfo::exists(def.databaseFile)) {
        try {
            addDeliveryColumns(def);
        } catch (const ELumivista &) {
            // Not a database this program can open: left exactly as it is; the routines that use
            // it say so with the engine's words.
        }
        return false;
    }

    const QFileInfo target(def.databaseFile);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(target.absolutePath()))
        throw ELumivista(QStringLiteral("Não foi possível criar a pasta do banco de dados: ")
                         + QDir::toNativeSeparators(target.absolutePath()));
    DbConnectionDefinition building = def;
    // The target name plus .novo- and 12 hex digits of a random UUID, so concurrent builders use
    // distinct files.
    building.databaseFile = def.databaseFile + QStringLiteral(".novo-")
                            + QUuid::createUuid().toString(QUuid::Id128).left(12);

    try {
        // Split before any file exists, so an unreadable resource leaves nothing on disk.
        const QStringList statements = splitScript(schemaScript());
        createEmptyDatabase(building.databaseFile, building);
        {
            // Scoped so the Qt connection is closed and removed before forceWrites attaches
            // through the client API.
            DbConnection db(building);
            for (const QString &statement : statements)
                db.execScript(statement);
        }
        forceWrites(building.databaseFile, building);
    } catch (...) {
        // Any failure deletes the half-built file and rethrows the original error.
        QFile::remove(building.databaseFile);
        throw;
    }

    // QFile::rename never replaces: a file another process finished meanwhile stays.
    if (!QFile::rename(building.databaseFile, def.databaseFile)) {
        QFile::remove(building.databaseFile);
        // Losing the race is not an error: the other file is kept and false reports that nothing
        // new was made here.
        if (QFileInfo::exists(def.databaseFile))
            return false;
        throw ELumivista(QStringLiteral("Não foi possível criar o banco de dados local ")
                         + QDir::toNativeSeparators(def.databaseFile));
    }
    return true;
}

QStringList splitScript(const QString &script)
{
    // A piece like SET TERM ^ switches the terminator to ^; the piece itself is consumed, not
    // returned.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // COMMIT and COMMIT WORK are dropped; the caller decides how statements are committed.
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString terminator = QStringLiteral(";");
    QString current;

    // Blank pieces vanish, SET TERM changes the terminator, COMMIT is skipped, anything else
    // becomes a statement.
    auto finish = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (s.isEmpty())
            return;
        const auto term = setTerm.match(s);
        if (term.hasMatch()) {
            terminator = term.captured(1);
            return;
        }
        if (commit.match(s).hasMatch())
            return;
        out << s;
    };

    const qsizetype n = script.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // A -- comment is skipped up to its newline, and a newline is added so words on both
            // sides stay apart.
            while (i < n && script.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or name, a doubled quote standing for one.
            current += c;
            ++i;
            while (i < n) {
                const QChar q = script.at(i);
                current += q;
                ++i;
                if (q == c) {
                    // A doubled quote continues the text: 'it''s;' stays whole, its semicolon not
                    // ending the statement.
                    if (i < n && script.at(i) == c) {
                        current += c;
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        // Compared at each position, so a multi-character terminator works; after SET TERM ^ a
        // semicolon in a procedure body is kept.
        if (script.mid(i, terminator.size()) == terminator) {
            finish();
            i += terminator.size();
            continue;
        }
        current += c;
        ++i;
    }
    // Text after the last terminator still becomes a statement.
    finish();
    return out;
}

void loadScript(const QString &script)
{
    const QStringList statements = splitScript(script);
    // All statements share one transaction, so a failing one rolls back those before it.
    dbWrite([&](DbTransaction &tx) {
        for (const QString &statement : statements)
            tx.connection().execScript(statement);
    });
}

void loadScriptFile(const QString &path)
{
    // Reads the file as UTF-8 and raises with its path when it cannot be opened.
    loadScript(readTextFile(path));
}

} // namespace LocalDatabase
