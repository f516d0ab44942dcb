#pragma once

#include <QString>
#include <functional>
#include <vector>

// What the updates show the user and ask of the application. Start-up fills these in with the
// standard message box and the splash window; every hook left empty does nothing (tests record
// them instead).
struct TUpdateUi
{
    std::function<void(const QString &)> message;         // the standard notice, OK button
    std::function<void()> showSplash;                     // the splash window, made when missing
    std::function<void(const QString &)> setSplashStatus; // its status line
    std::function<void()> closeSplash;
    std::function<void()> terminateApplication;           // the program ends after start-up
};

// The start-up update: program files from the server's update list, then the catalog data.
//
// UpdateNow (once per start, after the login, before any window):
//   1. "backup" exists; every "*.backup" file of the program folder moves into it (replacing a
//      file of the same name there).
//   2. The server is asked for its list of program files (ListUpdates) with the session's code
//      and password; an unreachable server ends the update silently. The bare XML declaration
//      means nothing to install: the catalog update runs.
//   3. "updates" is emptied; every listed file that is missing here or whose modification time
//      ("yyyymmddhhnnss", local time) sorts before the server's is downloaded (DownloadFile) in
//      blocks of 1024 bytes, with "Baixando arquivo NAME (j de n - p%)" on the splash. A download
//      goes to a temporary name and takes its own name in "updates" only when it is complete and
//      of the announced size; a name that is not a plain file name is not downloaded.
//   4. The downloaded files, all staged in "updates" with the permissions they will have (a new
//      file the list's "mode", octal, else rw-r--r--; a replaced file its own plus any the mode
//      adds), are swapped in together: each
//      program copy is renamed NAME.yyyymmdd.backup (today's date by clockNow(); an earlier backup
//      of the same day is deleted first) and the new file takes its place. The swap is all or
//      nothing: when a rename or a move fails, every file already swapped is put back as it was,
//      so the program never runs with a mix of old and new files. Once all are in, "O aplicativo
//      foi atualizado e deve ser iniciado novamente." is shown, bolupdBin is set and the
//      application asked to terminate: the user starts the program again, the program never
//      restarts itself.
//   5. Without anything installed the catalog update (UpdateData) runs.
// Any other failure shows "Não foi possível verificar as atualizações neste momento. Se o
// problema persistir, por favor contate o suporte técnico." and start-up goes on.
// Called on the interface thread, the work runs on a worker (runAside) while the interface thread
// keeps painting; the TUpdateUi hooks are then called on the interface thread.
//
// UpdateData: sends the local versions (PARAMETROS "V_DB", "V_DADOS") to DownloadUpdate and
// applies the catalog package that comes back (CatalogPackage.h): first its free statements, then
// its rows table by table (update when the key exists, insert otherwise), and only then the new
// versions. Everything runs on one database connection; a failing statement is undone alone, so
// what ran before and after it stays. Values are bound parameters; table and column names must be
// plain SQL identifiers. The splash is shown at the start and closed at the end, whatever
// happens. Answers true when the package was applied and its versions stored.
// One program file that ListUpdates offers.
struct ListedFile
{
    QString name;
    QString time;
    QString mode; // the file's permissions, octal ("755"); empty when the list gives none
};

// Reads the list ListUpdates answers: the children of the document element, each with its "name",
// "time" and (optional) "mode" texts. A list that is not well-formed XML, or a child without
// "name", raises ELumivista with the update check's failure message.
std::vector<ListedFile> parseUpdateList(const QString &xml);

class TUpdateApp
{
public:
    static void UpdateNow(bool &bolupdBin);
    static bool UpdateData();

    // The hooks above; answers the ones replaced.
    static TUpdateUi setUi(TUpdateUi ui);
};
