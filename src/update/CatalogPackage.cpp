#include "CatalogPackage.h"

#include "Database.h"
#include "LvError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>
#include <map>
#include <unordered_set>
#include <optional>

const TCatalogColumn *TCatalogTable::column(const QString &name) const
{
    for (const TCatalogColumn &c : structure)
        if (c.name == name)
            return &c;
    return nullptr;
}

namespace CatalogPackage {

namespace {

// A text member, or a number written as its digits; nothing for anything else.
std::optional<QString> textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

std::optional<TCatalogTable> readTable(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue name = o.value(QLatin1String("name"));
    const QJsonValue structure = o.value(QLatin1String("structure"));
    const QJsonValue data = o.value(QLatin1String("data"));
    if (!name.isString() || !structure.isArray() || !data.isArray())
        return std::nullopt;
    TCatalogTable t;
    t.name = name.toString();
    for (const QJsonValue &cv : structure.toArray()) {
        const QJsonObject c = cv.toObject();
        const QJsonValue columnName = c.value(QLatin1String("COLUMN_NAME"));
        if (!cv.isObject() || !columnName.isString())
            return std::nullopt;
        TCatalogColumn col;
        col.name = columnName.toString();
        col.dataType = c.value(QLatin1String("DATA_TYPE")).toString().trimmed().toLower();
        col.key = c.value(QLatin1String("PRIMARY_KEY")).toString() == QLatin1String("Y");
        t.structure.append(col);
    }
    for (const QJsonValue &rv : data.toArray()) {
        if (!rv.isObject())
            return std::nullopt;
        const QJsonObject r = rv.toObject();
        QList<TCatalogValue> row;
        row.reserve(r.size());
        for (auto it = r.begin(); it != r.end(); ++it)
            row.append({it.key(), it.value()});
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
    const qint32 n = qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
    if (n < 0 || qint64(n) * 2 > qint64(bytes.size()) - 4)
        return std::nullopt;
    // Every UTF-16 code unit outside ASCII becomes '?'; the bytes are then read as UTF-8 JSON.
    QByteArray ascii(n, Qt::Uninitialized);
    for (qint32 i = 0; i < n; ++i) {
        const unsigned unit = unsigned(b[4 + 2 * i]) | unsigned(b[5 + 2 * i]) << 8;
        ascii[i] = unit < 0x80 ? char(unit) : '?';
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(ascii, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue sql = o.value(QLatin1String("sql"));
    const QJsonValue tables = o.value(QLatin1String("tables"));
    const QJsonValue version = o.value(QLatin1String("version"));
    if (!sql.isArray() || !tables.isArray() || !version.isObject())
        return std::nullopt;

    TCatalogPackage p;
    for (const QJsonValue &s : sql.toArray()) {
        const QJsonValue command = s.toObject().value(QLatin1String("command"));
        if (!command.isString())
            return std::nullopt;
        p.sql.append(command.toString());
    }
    for (const QJsonValue &t : tables.toArray()) {
        auto table = readTable(t);
        if (!table)
            return std::nullopt;
        p.tables.append(std::move(*table));
    }
    const auto vdb = textOf(version.toObject().value(QLatin1String("V_DB")));
    const auto vdados = textOf(version.toObject().value(QLatin1String("V_DADOS")));
    if (!vdb || !vdados)
        return std::nullopt;
    p.versionDb = *vdb;
    p.versionDados = *vdados;
    return p;
}

QByteArray encode(const QString &jsonText)
{
    QByteArray out;
    const qint32 n = qint32(jsonText.size());
    out.reserve(4 + 2 * n);
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(n) >> (8 * i)) & 0xFF));
    for (QChar c : jsonText) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

QVariant bindValue(const QJsonValue &value, const TCatalogColumn *column)
{
    if (value.isNull() || value.isUndefined())
        return QVariant();
    const bool text = column && (column->dataType == QLatin1String("varchar") || column->dataType == QLatin1String("char"));
    if (value.isString())
        return value.toString();
    if (value.isBool()) {
        if (text)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return value.toBool();
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (text)
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return qlonglong(d);
        return d;
    }
    // An array or an object: its JSON text.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

ApplyResult apply(DbConnection &db, const TCatalogPackage &package, const ApplyHooks &hooks)
{
    // 1. Free statements.
    const qsizetype n = package.sql.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QString &command = package.sql.at(k);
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
        std::map<QString, DbQuery> prepared;
        auto statement = [&](const QString &sql) -> DbQuery & {
            auto it = prepared.find(sql);
            if (it == prepared.end())
                it = prepared.emplace(sql, db.prepare(sql)).first;
            return it->second;
        };
        std::optional<DbTransaction> tx;
        tx.emplace(db);
        // Commits what the table's rows wrote; answers false (with the table's message) when the
        // engine refuses.
        auto commit = [&] {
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

            bool plain = isPlainIdentifier(t.name);
            QStringList conditions;
            QVariantList keyValues;
            for (const TCatalogValue &v : row) {
                const TCatalogColumn *c = t.column(v.column);
                plain = plain && isPlainIdentifier(v.column);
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
                    commit();
                    return ApplyResult::Ended;
                }
            }

            QString sql;
            QVariantList values;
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
                if (knownKey && !exists)
                    keys.insert(*knownKey);
            } catch (const std::exception &) {
                say(hooks.message, tableFailed);
            }
        }
        commit();
    }

    // 3. The versions, last, together.
    try {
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
