#pragma once

// The housekeeping of temp/: which order folders are still needed and which may go.
//
// An order folder (a sub-folder of temp/ named as makeOrderFolder names them) is kept while any
// stored order that names it (its header's or an item's path) has a status other than "E" (sent
// and confirmed by the laboratory), "F" (finished) or "A" (cancelled, the server told): an order
// waiting in the queue ("N", "X"), one cancelled here whose server is not yet told ("C"), and any
// status not known here keep every file they hold. A folder that this run of the program made
// and no stored order names yet belongs to a compose under way and is kept too. What may go:
//   - a folder no stored order names, left by an earlier run (a compose abandoned, a crash);
//   - a folder whose orders are all confirmed, finished or cancelled: at start-up once the newest
//     of them was stored more than the "DiasConfirmados" days ago, on request at once.
// Files directly in temp/, folders named otherwise and links are never touched. When the order
// store cannot be read nothing is removed.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace TempHousekeeping {

enum class Mode {
    Expired, // start-up: left-over folders, and confirmed orders' folders older than the days
    Safe,    // on request: left-over folders and every confirmed order's folder
};

struct Survey
{
    qint64 bytes = 0;          // every file under temp/
    int folders = 0;           // order folders
    bool ordersRead = false;   // the order store answered (else nothing counts as removable)
    qint64 removableBytes = 0; // what the mode would remove
    int removableFolders = 0;
    QStringList removable;     // their names
};

struct Result
{
    int removedFolders = 0;
    qint64 freedBytes = 0;
    int failedFolders = 0; // could not be removed whole (a file in use, a disk error)
};

// What temp/ holds and what `mode` would remove, `now` deciding the age of confirmed orders. When
// the order store cannot be read, the sizes are still measured and nothing is removable.
Survey survey(Mode mode, const QDateTime &now, int keepDays);
// Removes what survey() finds removable. Safe on any thread (the order store is read on a
// connection of the caller's thread). Raises ELumivista, removing nothing, when the order store
// cannot be read.
Result clean(Mode mode, const QDateTime &now, int keepDays);

// The name of the temp/ folder a stored path lies in ("…/temp/05032024143015/Album/" gives
// "05032024143015"), whichever separators it was written with; empty when it names none.
QString orderFolderOf(const QString &path);

} // namespace TempHousekeeping
