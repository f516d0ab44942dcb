/*
 * Builds the JSON update package served for catalog downloads from SQL scripts, and publishes
 * program files under the data folder's updates directory. splitSql cuts a script into statements
 * and honours SET TERM. readSchema reads the CREATE TABLE statements into tables with typed, keyed
 * columns. makeCatalogPackage turns each INSERT of the data files into a JSON row of its table and
 * each other statement into a command. It assembles the package text by hand so that numbers stay
 * as written and rows keep their order. Every failure throws std::runtime_error with a readable
 * message.
 */
#include "LabPackage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <map>
#include <stdexcept>
#include <vector>

namespace LabPackage {

namespace {

// Every error in this file ends here, so a single bad statement or file abandons the whole
// package.
[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

struct Column
{
    QString name;
    // Also whitespace-simplified, so "DOUBLE   PRECISION" becomes "double precision".
    QString type; // lower case: "varchar", "integer", "double precision", …
    bool key = false;
};

struct Table
{
    QString name;
    std::vector<Column> columns;
    // A table without any key column gets a DELETE FROM command in the package.
    bool hasKey() const
    {
        for (const Column &c : columns)
            if (c.key)
                return true;
        return false;
    }
};

// Splits text at commas that are outside parentheses and quotes.
QStringList splitTopLevel(const QString &text)
{
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current += c;
            if (c == QLatin1Char('\'')) {
                // A doubled quote inside text is an escaped quote: it is kept and the text stays
                // open, so 'it''s, ok' stays one part.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\'')) {
                    current += text.at(++i);
                } else {
                    quoted = false;
                }
            }
            continue;
        }
        if (c == QLatin1Char('\''))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // Empty text gives an empty list, but "a," gives ["a", ""]: once a comma has been seen, a
    // trailing empty part is kept.
    if (!current.trimmed().isEmpty() || !parts.isEmpty())
        parts << current.trimmed();
    return parts;
}

// A plain comma list with no quote or parenthesis handling: " id , Name" gives ["ID", "NAME"].
QStringList names(const QString &list)
{
    QStringList out;
    for (const QString &n : list.split(QLatin1Char(',')))
        out << n.trimmed().toUpper();
    return out;
}

std::map<QString, Table> readSchema(const QString &schemaSql)
{
    // Anchored at both ends with dot-matches-newline, so a multi-line body is captured whole up to
    // the last closing parenthesis.
    static const QRegularExpression create(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\s*\\((.*)\\)$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression primaryKey(QStringLiteral("^(CONSTRAINT\\s+\\w+\\s+)?PRIMARY\\s+KEY\\s*\\(([^)]*)\\)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Tested after primaryKey, because "CONSTRAINT pk PRIMARY KEY (...)" also starts with
    // CONSTRAINT and would otherwise be skipped.
    static const QRegularExpression otherConstraint(QStringLiteral("^(CONSTRAINT|FOREIGN|UNIQUE|CHECK)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
    // DOUBLE PRECISION is tried first as the one two-word type; otherwise only the first word is
    // taken, so VARCHAR(40) gives "varchar".
    static const QRegularExpression column(QStringLiteral("^(\\w+)\\s+(DOUBLE\\s+PRECISION|\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inlineKey(QStringLiteral("\\bPRIMARY\\s+KEY\\b"), QRegularExpression::CaseInsensitiveOption);

    std::map<QString, Table> tables;
    for (const QString &statement : splitSql(schemaSql)) {
        const auto m = create.match(statement);
        // Statements other than CREATE TABLE are ignored here.
        if (!m.hasMatch())
            continue;
        Table t;
        t.name = m.captured(1).toUpper();
        QStringList keys;
        for (const QString &element : splitTopLevel(m.captured(2))) {
            if (const auto pk = primaryKey.match(element); pk.hasMatch()) {
                keys += names(pk.captured(2));
                continue;
            }
            if (otherConstraint.match(element).hasMatch())
                continue;
            const auto c = column.match(element);
            if (!c.hasMatch())
                fail(QStringLiteral("unreadable column in table %1: %2").arg(t.name, element));
            Column col;
            col.name = c.captured(1).toUpper();
            col.type = c.captured(2).toLower().simplified();
            col.key = inlineKey.match(element).hasMatch();
            t.columns.push_back(col);
        }
        // Table-level key names and column names are both upper-cased, so the match ignores the
        // case used in the script.
        for (Column &c : t.columns)
            if (keys.contains(c.name))
                c.key = true;
        // A table created twice keeps only its last definition.
        tables[t.name] = std::move(t);
    }
    return tables;
}

QString jsonString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (u < 0x20 || u >= 0x7F)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// An SQL literal as JSON: 'text' → string, NULL → null, a number → the number as written.
QString jsonLiteral(const QString &literal, const QString &context)
{
    // The strict JSON number grammar: a literal that matches is passed through as written, so 1.10
    // stays 1.10.
    static const QRegularExpression jsonNumber(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    const QString v = literal.trimmed();
    // The size check keeps a lone ' from counting as quoted text; the outer quotes are stripped
    // and '' becomes '.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
        return jsonString(v.mid(1, v.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")));
    if (v.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("null");
    if (jsonNumber.match(v).hasMatch())
        return v;
    bool ok = false;
    const double d = v.toDouble(&ok); // "+5", ".5", "007"
    // Identifiers, expressions and unquoted words fail here.
    if (!ok)
        fail(QStringLiteral("value %1 is not a text, a number or NULL in: %2").arg(v, context));
    // 17 significant digits reproduce the double exactly; "007" gives 7 and ".5" gives 0.5.
    return QString::number(d, 'g', 17);
}

} // namespace

// Statements end at the current terminator, ";" at first. Comments are dropped, and COMMIT and SET
// statements other than SET TERM are left out. Quoted text is copied whole, so terminators inside
// it never split a statement.
QStringList splitSql(const QString &sql)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression skipped(QStringLiteral("^(COMMIT|SET\\s)"), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    auto finish = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (s.isEmpty())
            return;
        // SET TERM is itself ended by the old terminator: "SET TERM ^ ;" makes "^" the terminator,
        // and "SET TERM ; ^" restores ";". Neither is emitted.
        if (const auto m = setTerm.match(s); m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        // A SET TERM line that setTerm did not read, such as one without an argument, is still
        // emitted rather than dropped.
        if (skipped.match(s).hasMatch() && !s.startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive))
            return;
        out << s;
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Quoted runs are copied verbatim; a doubled '' simply closes one run and opens the next.
        // A quote that is never closed takes the rest of the script.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            current += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        // A line comment becomes a newline; i lands on the newline, which the loop's ++i then
        // steps over.
        if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
            i = eol < 0 ? sql.size() : eol;
            current += QLatin1Char('\n');
            continue;
        }
        // A block comment becomes a space so the words on either side do not fuse; i lands on the
        // closing '/'.
        if (c == QLatin1Char('/') && sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
            current += QLatin1Char(' ');
            continue;
        }
        // Compared as a string, so a terminator may be longer than one character; it is only seen
        // outside quotes and comments.
        if (sql.mid(i, term.size()) == term) {
            finish();
            i += term.size() - 1;
            continue;
        }
        current += c;
    }
    // A last statement without a terminator is still emitted.
    finish();
    return out;
}

// from, when given, adds a "from" versions object next to "version".
QString makeCatalogPackage(const QString &schemaSql, const QStringList &dataFiles, const Versions &version,
                           const std::optional<Versions> &from)
{
    // Expects a single VALUES tuple running to the end of the statement; the column list is
    // optional.
    static const QRegularExpression insert(
        QStringLiteral("^INSERT\\s+INTO\\s+(\\w+)\\s*(\\(([^)]*)\\))?\\s*VALUES\\s*\\((.*)\\)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

    const std::map<QString, Table> schema = readSchema(schemaSql);
    if (schema.empty())
        fail(QStringLiteral("the schema holds no CREATE TABLE statement"));

    QStringList order;                          // tables in the order their rows first appear
    std::map<QString, QStringList> rows;        // table -> JSON rows
    QStringList statements;                     // other statements, in order
    for (const QString &file : dataFiles) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1").arg(file));
        for (const QString &statement : splitSql(QString::fromUtf8(f.readAll()))) {
            const auto m = insert.match(statement);
            // Non-INSERT statements are kept in script order, with their whitespace runs collapsed
            // to single spaces.
            if (!m.hasMatch()) {
                statements << statement.simplified();
                continue;
            }
            const QString tableName = m.captured(1).toUpper();
            const auto t = schema.find(tableName);
            if (t == schema.end())
                fail(QStringLiteral("table %1 is not in the schema (%2)").arg(tableName, file));
            QStringList columns;
            // Without a column list, the values must follow the schema's column order and count.
            if (m.capturedLength(3) > 0) {
                columns = names(m.captured(3));
            } else {
                for (const Column &c : t->second.columns)
                    columns << c.name;
            }
            const QStringList values = splitTopLevel(m.captured(4));
            if (values.size() != columns.size())
                fail(QStringLiteral("%1 values for %2 columns in: %3").arg(values.size()).arg(columns.size()).arg(statement));
            QStringList members;
            for (qsizetype i = 0; i < columns.size(); ++i)
                members << jsonString(columns[i]) + QLatin1Char(':') + jsonLiteral(values[i], statement);
            // order follows first appearance across all files, and that order is used for both the
            // DELETE commands and the tables.
            if (!rows.count(tableName))
                order << tableName;
            rows[tableName] << QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
        }
    }

    // Each keyless table that has rows gets DELETE FROM first, ahead of every other statement;
    // tables without rows get none.
    QStringList sql;
    for (const QString &name : order)
        if (!schema.at(name).hasKey())
            sql << QStringLiteral("{\"command\":%1}").arg(jsonString(QStringLiteral("DELETE FROM ") + name));
    for (const QString &s : statements)
        sql << QStringLiteral("{\"command\":%1}").arg(jsonString(s));

    // Only tables with rows are listed; each lists every schema column with PRIMARY_KEY "Y" or
    // "N".
    QStringList tables;
    for (const QString &name : order) {
        QStringList structure;
        for (const Column &c : schema.at(name).columns)
            structure << QStringLiteral("{\"COLUMN_NAME\":%1,\"DATA_TYPE\":%2,\"PRIMARY_KEY\":%3}")
                             .arg(jsonString(c.name), jsonString(c.type),
                                  jsonString(c.key ? QStringLiteral("Y") : QStringLiteral("N")));
        tables << QStringLiteral("{\"name\":%1,\"structure\":[%2],\"data\":[\n%3]}")
                      .arg(jsonString(name), structure.join(QLatin1Char(',')), rows.at(name).join(QStringLiteral(",\n")));
    }

    auto versions = [](const Versions &v) {
        return QStringLiteral("{\"V_DB\":%1,\"V_DADOS\":%2}").arg(jsonString(v.db), jsonString(v.dados));
    };
    // Shape: {"sql":[{"command":…}],"tables":[…],"version":{"V_DB":…,"V_DADOS":…}}, ending with a
    // newline.
    QString text = QStringLiteral("{\"sql\":[%1],\n\"tables\":[%2],\n\"version\":%3")
                       .arg(sql.join(QLatin1Char(',')), tables.join(QStringLiteral(",\n")), versions(version));
    if (from)
        text += QStringLiteral(",\n\"from\":") + versions(*from);
    return text + QStringLiteral("}\n");
}

// QSaveFile writes a temporary file and renames it on commit, so readers see either the old file
// or the whole new one; a short write throws and the target is left unchanged.
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        fail(QStringLiteral("cannot write %1").arg(path));
}

QString publishProgramFile(const QString &dataDir, const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(file));
    const QString target = QDir(dataDir).absoluteFilePath(QStringLiteral("updates/") + QFileInfo(file).fileName());
    // Its result is not checked: if the folder cannot be made, the open below fails and throws.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(target));
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            fail(QStringLiteral("cannot read %1").arg(file));
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            fail(QStringLiteral("cannot write %1").arg(target));
    }
    // Set before commit so that the copy keeps the source's permissions, such as the executable
    // bit.
    out.setPermissions(in.permissions());
    if (!out.commit())
        fail(QStringLiteral("cannot write %1").arg(target));
    // Offered with the time of publishing, which is what clients compare with their own copy.
    QFile published(target);
    // If the file cannot be opened here, the time is not set and the copy keeps the time of the
    // commit; nothing is thrown.
    if (published.open(QIODevice::ReadWrite))
        published.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return target;
}

} // namespace LabPackage
