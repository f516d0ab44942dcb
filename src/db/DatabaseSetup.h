#pragma once

#include <QString>
#include <QStringList>

// Making the local database file and running SQL files against it.
namespace LocalDatabase {

// Whether the database file of the named connection exists (the definition file must exist).
bool exists();

// Creates the database file of the named connection with the built-in schema when there is none,
// and answers true; an existing file is left exactly as it is (false). The file appears only
// complete: it is built under a temporary name beside it and renamed at the end, and removed again
// when anything fails. Raises ELumivista with the engine's message.
bool createIfMissing();

// The built-in schema: tables, generators, procedures and the PARAMETROS rows.
QString schemaScript();

// Splits the text of an SQL file into its statements, as isql reads them: "SET TERM" changes the
// terminator, comments and quoted text are respected, "COMMIT" lines are dropped (the caller
// decides about transactions). The statements come back without their terminator.
QStringList splitScript(const QString &script);

// Runs every statement of a data file (inserts, updates) on the named connection in one
// transaction: either all of them take effect or none.
void loadScript(const QString &script);
// The same for a file; raises when the file cannot be read.
void loadScriptFile(const QString &path);

} // namespace LocalDatabase
