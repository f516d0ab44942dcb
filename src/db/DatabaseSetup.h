#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// Making the local database file and running SQL files against it.
namespace LocalDatabase {

// Whether the database file of the named connection exists (the definition file must exist).
bool exists();

// Creates the database file of the named connection with the built-in schema when there is none,
// and answers true; an existing file is kept (false) and only gets the columns later versions
// added (PEDIDOS.CHAVE, PEDIDOS_ITENS.RECIBO) when it lacks them. The file appears only
// complete: it is built under a temporary name beside it and renamed at the end, and removed again
// when anything fails. Raises ELumivista with the engine's message.
bool createIfMissing();

// Holds one attachment to the local database from start-up to the end of the program. The embedded
// engine opens a database when its first attachment is made and closes it again when the last one
// goes, so without a holder every database routine would pay the whole open (tens of milliseconds
// the first time: the engine and its Unicode support are loaded). The attachment is made on a
// thread of its own, so start-up goes on meanwhile; it needs only the program folder, not the
// application object. Quiet: a missing database or a failure is left to the first real use.
class DatabaseHold
{
public:
    DatabaseHold();
    // Waits for the attachment to be made, then lets it go.
    ~DatabaseHold();
    // Waits until the attachment is made (or has failed). Call it before the first other use of
    // the database: an attachment made while the engine still opens the database for the first
    // one can wait a whole second for it.
    void waitUntilAttached();
    DatabaseHold(const DatabaseHold &) = delete;
    DatabaseHold &operator=(const DatabaseHold &) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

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
