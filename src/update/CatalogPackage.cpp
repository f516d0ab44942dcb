/*
 * Reads a catalog update package and applies it to the local database. read expects a 4-byte
 * little-endian count followed by that many UTF-16LE code units, turns them into ASCII JSON, and
 * builds free SQL statements, tables with their column structure and rows, and two version texts;
 * any shape it does not expect rejects the whole package. apply runs the statements, then inserts
 * or updates each table's rows inside one transaction per table, and writes the versions last.
 * Progress and errors go out through optional hooks. encode produces the same byte layout from
 * JSON text.
 */
#include "CatalogPackage.h"

#include "Database.h"
#include "LvError.h"
#include "OrderedJson.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <map>
#include <unordered_set>
#include <optional>

// The first column with exactly that name, or nullptr when the structure does not list it.
const TCatalogColumn *TCatalogTable::column(const QString &name) const
{
    for (const TCatalogColumn &c : structure)
        if (c.name == name)
            return &c;
    return nullptr;
}

namespace CatalogPackage {

namespace {

// The package's values as it writes them (OrderedJson keeps each number's characters and each
// object's members in order).
TCatalogJson valueOf(const JsonValue &v)
{
    // Objects and arrays keep their raw JSON text; a literal is told apart by isNull, then
    // true/false, and anything else counts as a number.
    switch (v.kind) {
    case JsonValue::Object: return {TCatalogJson::Object, v.text};
    case JsonValue::Array: return {TCatalogJson::Array, v.text};
    case JsonValue::String: return {TCatalogJson::String, v.text};
    case JsonValue::Literal: break;
    }
    if (v.isNull)
        return {TCatalogJson::Null, QString()};
    if (v.text == QLatin1String("true") || v.text == QLatin1String("false"))
        return {TCatalogJson::Bool, v.text};
    // A number keeps its characters as written, so 1.50 stays "1.50" rather than being
    // reformatted.
    return {TCatalogJson::Number, v.text};
}

bool isNumber(const JsonValue &v)
{
    return valueOf(v).kind == TCatalogJson::Number;
}

// A text member, or a number as written; nothing for anything else.
std::optional<QString> textOf(const JsonValue *v)
{
    // A null pointer, a boolean, null, an object and an array all give nothing.
    if (v && (v->kind == JsonValue::String || isNumber(*v)))
        return v->text;
    return std::nullopt;
}

QString textMember(const JsonValue &o, const char *key)
{
    const JsonValue *m = o.member(QLatin1String(key));
    // A missing or non-string member gives an empty string, so DATA_TYPE becomes empty and
    // PRIMARY_KEY counts as not "Y".
    return m && m->kind == JsonValue::String ? m->text : QString();
}

std::optional<TCatalogTable> readTable(const JsonValue &v)
{
    if (v.kind != JsonValue::Object)
        return std::nullopt;
    const JsonValue *name = v.member(QLatin1String("name"));
    const JsonValue *structure = v.member(QLatin1String("structure"));
    const JsonValue *data = v.member(QLatin1String("data"));
    // All three members are required with exactly these kinds; anything else rejects the table and
    // so the whole package.
    if (!name || name->kind != JsonValue::String || !structure || structure->kind != JsonValue::Array || !data
        || data->kind != JsonValue::Array)
        return std::nullopt;
    TCatalogTable t;
    t.name = name->text;
    for (const JsonValue &c : structure->items) {
        // Every structure entry must be an object with a string COLUMN_NAME.
        const JsonValue *columnName = c.kind == JsonValue::Object ? c.member(QLatin1String("COLUMN_NAME")) : nullptr;
        if (!columnName || columnName->kind != JsonValue::String)
            return std::nullopt;
        TCatalogColumn col;
        col.name = columnName->text;
        col.dataType = textMember(c, "DATA_TYPE").trimmed().toLower();
        // Only an exact "Y" marks a key column.
        col.key = textMember(c, "PRIMARY_KEY") == QLatin1String("Y");
        t.structure.append(col);
    }
    for (const JsonValue &r : data->items) {
        if (r.kind != JsonValue::Object)
            return std::nullopt;
        QList<TCatalogValue> row;
        row.reserve(qsizetype(r.members.size()));
        for (const JsonMember &m : r.members) {
            // A column written twice keeps its first place and its last value.
            auto same = std::find_if(row.begin(), row.end(), [&](const TCatalogValue &c) { return c.column == m.first; });
            if (same != row.end())
                same->value = valueOf(m.second);
            else
                row.append({m.first, valueOf(m.second)});
        }
        t.rows.append(std::move(row));
    }
    return t;
}

QString progressInstruction(qsizetype k, qsizetype n)
{
    // The table name has no place in this phase: the text keeps its empty slot.
    return QStringLiteral("Modificando a tabela ") + QStringLiteral(" (instrução %1 de %2)").arg(k).arg(n);
}

void say(const std::function<void(const QString &)> &hook, const QString &text)
{
    if (hook)
        hook(text);
}

} // namespace

std::optional<TCatalogPackage> read(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    // The count is a signed little-endian 32-bit value from the first four bytes.
    const qint32 n = qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
    // The check runs in 64 bits so n * 2 cannot overflow. A 10-byte input allows n of at most 3,
    // since (10 - 4) / 2 = 3; any bytes past the n units are ignored.
    if (n < 0 || qint64(n) * 2 > qint64(bytes.size()) - 4)
        return std::nullopt;
    // Every UTF-16 code unit outside ASCII becomes '?'; the bytes are then read as JSON.
    QByteArray ascii(n, Qt::Uninitialized);
    for (qint32 i = 0; i < n; ++i) {
        const unsigned unit = unsigned(b[4 + 2 * i]) | unsigned(b[5 + 2 * i]) << 8;
        // Text with accents therefore reaches the tables with '?' in place of each non-ASCII unit.
        ascii[i] = unit < 0x80 ? char(unit) : '?';
    }
    const std::optional<JsonValue> doc = readOrderedJson(ascii);
    if (!doc || doc->kind != JsonValue::Object)
        return std::nullopt;
    const JsonValue *sql = doc->member(QLatin1String("sql"));
    const JsonValue *tables = doc->member(QLatin1String("tables"));
    const JsonValue *version = doc->member(QLatin1String("version"));
    // sql, tables and version are all required, with these kinds.
    if (!sql || sql->kind != JsonValue::Array || !tables || tables->kind != JsonValue::Array || !version
        || version->kind != JsonValue::Object)
        return std::nullopt;

    TCatalogPackage p;
    for (const JsonValue &s : sql->items) {
        // Each sql item must be an object whose command member is a string.
        const JsonValue *command = s.kind == JsonValue::Object ? s.member(QLatin1String("command")) : nullptr;
        if (!command || command->kind != JsonValue::String)
            return std::nullopt;
        p.sql.append(command->text);
    }
    for (const JsonValue &t : tables->items) {
        auto table = readTable(t);
        if (!table)
            return std::nullopt;
        p.tables.append(std::move(*table));
    }
    // The versions may be written as strings or as numbers; numbers keep their written text.
    const auto vdb = textOf(version->member(QLatin1String("V_DB")));
    const auto vdados = textOf(version->member(QLatin1String("V_DADOS")));
    if (!vdb || !vdados)
        return std::nullopt;
    p.versionDb = *vdb;
    p.versionDados = *vdados;
    return p;
}

QByteArray encode(const QString &jsonText)
{
    QByteArray out;
    // The count is in UTF-16 code units, not bytes, matching what read expects.
    const qint32 n = qint32(jsonText.size());
    out.reserve(4 + 2 * n);
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(n) >> (8 * i)) & 0xFF));
    for (QChar c : jsonText) {
        // Low byte first, so read gets back the same code unit.
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

bool isPlainIdentifier(const QString &name)
{
    // A letter first, then letters, digits, '_' or '$'. Only names that pass are pasted into SQL
    // text.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

QVariant bindValue(const TCatalogJson &value, const TCatalogColumn *column)
{
    // A column is text only when its lower-cased type is exactly varchar or char; an unknown
    // column is not text.
    const bool text = column && (column->dataType == QLatin1String("varchar") || column->dataType == QLatin1String("char"));
    switch (value.kind) {
    case TCatalogJson::Null:
        return QVariant();
    case TCatalogJson::Bool:
        if (text)
            return value.text;
        // Outside text columns, true and false bind as booleans; in a text column they bind as the
        // words themselves.
        return value.text == QLatin1String("true");
    case TCatalogJson::Number: {
        if (text)
            return value.text;
        // Worked: "42" binds as qlonglong 42, "1.5" and "1e3" as double, and a whole number too
        // large for toLongLong binds as its text.
        const bool whole = !value.text.contains(QLatin1Char('.')) && !value.text.contains(QLatin1Char('e'))
                           && !value.text.contains(QLatin1Char('E'));
        if (whole) {
            bool ok = false;
            const qlonglong n = value.text.toLongLong(&ok);
            return ok ? QVariant(n) : QVariant(value.text);
        }
        return value.text.toDouble();
    }
    case TCatalogJson::String:
    case TCatalogJson::Array:
    case TCatalogJson::Object:
        // Strings bind as text, and arrays and objects as their JSON text.
        return value.text;
    }
    return QVariant();
}

ApplyResult apply(DbConnection &db, const TCatalogPackage &package, const ApplyHooks &hooks)
{
    // 1. Free statements.
    const qsizetype n = package.sql.size();
    // Each statement runs on its own, outside any transaction opened here.
    for (qsizetype k = 0; k < n; ++k) {
        const QString &command = package.sql.at(k);
        // An empty command is skipped without a status message, but it still counts in the "k of
        // n" total.
        if (command.isEmpty())
            continue;
        say(hooks.status, progressInstruction(k + 1, n));
        try {
            db.execScript(command);
        } catch (const std::exception &) {
            say(hooks.message, QStringLiteral("Ocorreu um erro ao modificar o banco de dados."));
        }
    }

    // 2. Rows, one transaction per table. The engine undoes a failing statement alone and the
    // transaction goes on, so the rows before and after a failure stay; committing once per table
    // instead of once per statement keeps a large catalog from waiting on the disk for every row.
    // Statements of the same shape are prepared once per table and run again with new values
    // (inside the transaction they see the rows written before them).
    for (const TCatalogTable &t : package.tables) {
        const QString tableFailed = QStringLiteral("Ocorreu um erro ao atualizar a tabela ") + t.name + QLatin1Char('.');
        // Prepared statements are cached by their SQL text, so rows naming the same columns in the
        // same order share one.
        std::map<QString, DbQuery> prepared;
        auto statement = [&](const QString &sql) -> DbQuery & {
            auto it = prepared.find(sql);
            if (it == prepared.end())
                it = prepared.emplace(sql, db.prepare(sql)).first;
            return it->second;
        };
        // Held in an optional so commit can end the transaction whether it succeeds or throws.
        std::optional<DbTransaction> tx;
        tx.emplace(db);
        // Commits what the table's rows wrote; answers false (with the table's message) when the
        // engine refuses.
        auto commit = [&] {
            // The cached statements are released before the commit, so none outlives the table's
            // transaction.
            prepared.clear();
            try {
                tx->commit();
                tx.reset();
                return true;
            } catch (const std::exception &) {
                tx.reset();
                say(hooks.message, tableFailed);
                return false;
            }
        };

        // A table keyed by one integer column reads its keys once, so that each row's existence
        // check is a look-up instead of a query; rows that name the key otherwise are checked by
        // the query below.
        const TCatalogColumn *intKey = nullptr;
        // The look-up path requires exactly one key column, an integer type, and plain table and
        // column names, because both names are pasted into the query.
        std::unordered_set<qlonglong> keys;
        {
            const TCatalogColumn *only = nullptr;
            int count = 0;
            for (const TCatalogColumn &c : t.structure) {
                if (c.key) {
                    only = &c;
                    ++count;
                }
            }
            static const QStringList kIntegerTypes{QStringLiteral("integer"), QStringLiteral("int"),
                                                   QStringLiteral("smallint"), QStringLiteral("bigint")};
            if (count == 1 && kIntegerTypes.contains(only->dataType) && isPlainIdentifier(t.name)
                && isPlainIdentifier(only->name)) {
                try {
                    DbQuery q = db.query(QStringLiteral("select ") + only->name + QStringLiteral(" from ") + t.name);
                    while (q.next())
                        keys.insert(q.value(0).toLongLong());
                    intKey = only;
                } catch (const std::exception &) {
                    keys.clear(); // the per-row query says what is wrong
                }
            }
        }

        const qsizetype m = t.rows.size();
        for (qsizetype r = 0; r < m; ++r) {
            const QList<TCatalogValue> &row = t.rows.at(r);

            // Every column name in the row must be plain; otherwise the row is skipped with the
            // table's message and nothing is written for it.
            bool plain = isPlainIdentifier(t.name);
            QStringList conditions;
            QVariantList keyValues;
            for (const TCatalogValue &v : row) {
                const TCatalogColumn *c = t.column(v.column);
                plain = plain && isPlainIdentifier(v.column);
                // Only columns that the structure marks as keys form conditions; a column unknown
                // to the structure is never a key.
                if (c && c->key) {
                    conditions << v.column + QStringLiteral(" = ?");
                    keyValues << bindValue(v.value, c);
                }
            }
            if (!plain) {
                say(hooks.message, tableFailed);
                continue;
            }

            bool exists = false;
            std::optional<qlonglong> knownKey;
            // The set is used only when the row names the key column alone and its value bound as
            // a whole number. A key written as a JSON string binds as text, so it goes to the
            // query instead.
            if (intKey && keyValues.size() == 1 && conditions.size() == 1
                && conditions.first() == intKey->name + QStringLiteral(" = ?")
                && keyValues.first().metaType().id() == QMetaType::LongLong)
                knownKey = keyValues.first().toLongLong();
            if (knownKey) {
                exists = keys.count(*knownKey) > 0;
            } else if (!conditions.isEmpty()) {
                try {
                    DbQuery &count = statement(QStringLiteral("select count(*) rec from ") + t.name
                                               + QStringLiteral(" where ") + conditions.join(QLatin1String(" and ")));
                    count.run(keyValues);
                    exists = count.next() && count.value(0).toLongLong() > 0;
                } catch (const std::exception &) {
                    // A failing existence query keeps the rows written so far and ends the whole
                    // apply, so the versions are not written.
                    commit();
                    return ApplyResult::Ended;
                }
            }

            QString sql;
            QVariantList values;
            // Values follow the placeholders' order: the set columns first, then the key values
            // for the where clause.
            if (exists) {
                QStringList assignments;
                for (const TCatalogValue &v : row) {
                    const TCatalogColumn *c = t.column(v.column);
                    if (c && c->key)
                        continue;
                    assignments << v.column + QStringLiteral(" = ?");
                    values << bindValue(v.value, c);
                }
                if (assignments.isEmpty())
                    continue; // every member is a key column: nothing to change
                sql = QStringLiteral("update ") + t.name + QStringLiteral(" set ") + assignments.join(QLatin1String(", "))
                      + QStringLiteral(" where ") + conditions.join(QLatin1String(" and "));
                values += keyValues;
            } else {
                // The insert lists every member of the row, key columns included, in the row's
                // order.
                QStringList columns;
                QStringList marks;
                for (const TCatalogValue &v : row) {
                    columns << v.column;
                    marks << QStringLiteral("?");
                    values << bindValue(v.value, t.column(v.column));
                }
                if (columns.isEmpty())
                    continue; // an empty row names nothing to insert
                sql = QStringLiteral("insert into ") + t.name + QStringLiteral(" (") + columns.join(QLatin1String(", "))
                      + QStringLiteral(") values (") + marks.join(QLatin1String(", ")) + QLatin1Char(')');
            }

            say(hooks.status, QStringLiteral("Atualizando a tabela %1 (registro %2 de %3)").arg(t.name).arg(r + 1).arg(m));
            try {
                statement(sql).run(values);
                // A newly inserted key joins the set, so a later row with the same key in this
                // package becomes an update.
                if (knownKey && !exists)
                    keys.insert(*knownKey);
            } catch (const std::exception &) {
                // A failing row is reported, and the table's remaining rows still run.
                say(hooks.message, tableFailed);
            }
        }
        // A table the engine would not commit has lost its rows: the versions stay as they are, so
        // the next start asks for this package again.
        if (!commit())
            return ApplyResult::TableFailed;
    }

    // 3. The versions, last, together.
    try {
        // Both versions are written in one transaction, so either both change or neither does;
        // only ELumivista errors are caught here.
        DbTransaction tx(db);
        tx.exec(QStringLiteral("update PARAMETROS set CONTEUDO = ? where PARAMETRO = 'V_DB'"), {package.versionDb});
        tx.exec(QStringLiteral("update PARAMETROS set CONTEUDO = ? where PARAMETRO = 'V_DADOS'"), {package.versionDados});
        tx.commit();
    } catch (const ELumivista &e) {
        say(hooks.message, QStringLiteral("Ocorreu o seguinte erro: ") + e.message());
        return ApplyResult::VersionsFailed;
    }
    return ApplyResult::Applied;
}

} // namespace CatalogPackage
