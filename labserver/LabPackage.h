#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// Publishing for the program and catalog updates: what the server's "updates" and "catalog"
// folders hold, made from ordinary files.
namespace LabPackage {

struct Versions
{
    QString db;    // V_DB
    QString dados; // V_DADOS
};

// Builds the text of a catalog package from the client database's schema (its CREATE TABLE
// statements give each table's columns, their types and its primary key) and catalog data files
// (SQL as isql reads it):
//   - "INSERT INTO T [(columns)] VALUES (…)" becomes a row of table T in "tables", with T's
//     structure; values are SQL literals ('text' with '' for a quote, numbers, NULL);
//   - a table without a primary key is replaced whole: "DELETE FROM T" goes first in "sql", so
//     that applying the package twice does not double its rows;
//   - every other statement (UPDATE, DELETE, ALTER …) goes into "sql" as it stands, in order.
// `from` makes the package apply only to a client holding exactly those versions; without it the
// package is a full one. Throws std::runtime_error naming what it could not read.
QString makeCatalogPackage(const QString &schemaSql, const QStringList &dataFiles, const Versions &version,
                           const std::optional<Versions> &from = std::nullopt);

// Writes `text` to `path` through a temporary file renamed into place. Throws std::runtime_error.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Copies a program file into the data folder's "updates" folder under its own name (through a
// temporary name), so that ListUpdates offers it with the time of publishing. Answers the
// published path. Throws std::runtime_error.
QString publishProgramFile(const QString &dataDir, const QString &file);

// Splits SQL text into statements the way isql does ("SET TERM", comments, quoted text);
// statements come back without their terminator, "COMMIT" and "SET …" lines dropped.
QStringList splitSql(const QString &sql);

} // namespace LabPackage
