#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

class DbConnection;

// The catalog data package that DownloadUpdate returns:
//   offset 0: N, a 32-bit little-endian signed count of UTF-16 code units
//   offset 4: 2N bytes of text, UTF-16 little-endian, no terminator
// The text is a JSON object:
//   "sql":     [{"command": "statement"}, ...]      run first, in order ("" is skipped)
//   "tables":  [{"name": T, "structure": [{"COLUMN_NAME","DATA_TYPE","PRIMARY_KEY":"Y"|…}],
//                "data": [{column: value, ...}, ...]}, ...]
//   "version": {"V_DB": "…", "V_DADOS": "…"}        stored after everything else
// Before parsing, every character outside ASCII becomes '?' (the server writes such characters
// as \uXXXX escapes, which survive).

struct TCatalogColumn
{
    QString name;
    QString dataType; // lower case, trimmed
    bool key = false; // PRIMARY_KEY is "Y"
};

// A JSON value of the package as it is written there: its kind and its text, which is a string's
// content, a number's characters exactly as written ("1.50" stays "1.50", 9007199254740993 keeps
// its last digit), "true" or "false", or an array's or object's JSON text as written.
struct TCatalogJson
{
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    QString text;
};

// One member of a row: its column name and its value.
struct TCatalogValue
{
    QString column;
    TCatalogJson value;
};

struct TCatalogTable
{
    QString name;
    QList<TCatalogColumn> structure;
    QList<QList<TCatalogValue>> rows; // members in the order the package writes them

    const TCatalogColumn *column(const QString &name) const; // exact match, nullptr when absent
};

struct TCatalogPackage
{
    QStringList sql;
    QList<TCatalogTable> tables;
    QString versionDb;
    QString versionDados;
};

namespace CatalogPackage {

// Reads the package bytes. Nothing (std::nullopt) when they are shorter than their count says,
// the text is not a JSON object, or a member the package needs is missing or of the wrong kind:
// such a package is not applied at all.
std::optional<TCatalogPackage> read(const QByteArray &bytes);

// The bytes for a package text (what a server sends); used by tests and tools.
QByteArray encode(const QString &jsonText);

// Whether name can be written into a statement as it stands: a letter, then letters, digits,
// '_' or '$'.
bool isPlainIdentifier(const QString &name);

// How a value goes into a statement for a column of this type. "varchar" and "char" columns get
// the value's text as the package writes it (a string's content, a number's characters,
// "true"/"false"); other columns get a whole number as a 64-bit integer (exactly; one too large
// for 64 bits as its text, for the engine to take or refuse), any other number as a double, a
// Boolean, or a text. JSON null is NULL for every column.
QVariant bindValue(const TCatalogJson &value, const TCatalogColumn *column);

// What applying a package reports as it goes; each hook may be empty.
struct ApplyHooks
{
    std::function<void(const QString &)> status;  // splash status line
    std::function<void(const QString &)> message; // a notice for the user
};

enum class ApplyResult {
    Applied,        // statements and rows ran (some may have failed) and the versions are stored
    Ended,          // a row's existence check failed: ended before storing the versions
    TableFailed,    // a table's rows could not be committed (message shown): ended there
    VersionsFailed, // storing the versions failed (message shown)
};

// Applies the package on one open connection: each free statement commits on its own, the rows of
// a table run in one transaction committed when the table is done (the engine undoes a failing
// statement alone, so the rows around it stay):
//   1. free statements, "Modificando a tabela  (instrução k de n)"; a failure shows
//      "Ocorreu um erro ao modificar o banco de dados." and the next one runs;
//   2. rows: a row with key members exists when "select count(*) from T where key = ? and …"
//      counts one; an existing row updates its other members ("update T set … where keys"), or
//      does nothing when it has no other member; a row that does not exist, or has no key member,
//      is inserted. "Atualizando a tabela T (registro r de m)" before each statement; a failure,
//      or a table or column name that is not a plain identifier, shows "Ocorreu um erro ao
//      atualizar a tabela T." and the next row runs. A failing existence check ends the update
//      silently; a table whose rows cannot be committed shows the table's message and ends the
//      update: its rows are undone and the versions stay, so the next start asks for the same
//      package again;
//   3. the versions, together in one transaction; a failure shows "Ocorreu o seguinte erro: "
//      and the database's words.
ApplyResult apply(DbConnection &db, const TCatalogPackage &package, const ApplyHooks &hooks);

} // namespace CatalogPackage
