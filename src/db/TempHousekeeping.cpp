/*
 * Measures temp/ and decides which order folders may go, then removes them on request. The private
 * look() does the work for both callers. It lists temp/ and sums its sizes, then reads every
 * stored order's paths and status to build one need per folder name. Last, it marks folders
 * removable by mode and age. survey() turns an unreadable order store into ordersRead false and
 * keeps the sizes already measured. clean() lets that failure raise before any folder is deleted.
 */
#include "TempHousekeeping.h"

#include "LvError.h"
#include "ProgramFolder.h"
#include "uTools.h"
#include "uTypes.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <map>

namespace TempHousekeeping {

namespace {

// Statuses whose orders no longer need their files.
bool filesNoLongerNeeded(const QString &status)
{
    return status == StatusPedido::Enviado || status == StatusPedido::Finalizado
           || status == StatusPedido::CanceladoServidor;
}

qint64 bytesUnder(const QString &folder)
{
    qint64 total = 0;
    // Links are skipped, so only real files count; hidden and system files are included.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

struct Folder
{
    QString name;
    QString path;
    qint64 bytes = 0;
};

// What every order folder's orders say: kept, or removable from when on.
struct Need
{
    bool keep = false;
    QDateTime newest; // the newest confirmed order naming it
};

// Raises ELumivista when the order store cannot be read (after measuring, in `s`).
void look(Survey &s, Mode mode, const QDateTime &now, int keepDays, std::vector<Folder> *removable)
{
    const QString temp = ProgramFolder::file(LvFiles::kTempFolder);
    if (!QFileInfo(temp).isDir()) {
        // With no temp/ there is nothing to measure, and the flag is still set so the caller sees
        // an ordinary empty survey.
        s.ordersRead = true; // nothing to decide
        return;
    }
    // The folders first, then the orders: a folder made after this listing is not looked at, and
    // one listed here whose order is stored later is still a folder of this run.
    std::vector<Folder> folders;
    const QFileInfoList entries = QDir(temp).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        // Links are neither counted nor ever offered for removal.
        if (fi.isSymLink())
            continue;
        if (fi.isFile()) {
            s.bytes += fi.size();
            continue;
        }
        // Every sub-folder is measured for the total, but only folders with order-folder names
        // become candidates.
        Folder f{fi.fileName(), fi.absoluteFilePath(), bytesUnder(fi.absoluteFilePath())};
        s.bytes += f.bytes;
        if (isOrderFolderName(f.name)) {
            ++s.folders;
            folders.push_back(std::move(f));
        }
    }
    const QStringList made = orderFoldersMadeThisRun();
    const QSet<QString> madeThisRun(made.begin(), made.end());

    std::map<QString, Need> needs;
    const std::vector<TPastasPedido> pedidos = lerPastasDosPedidos();
    // Set only once the order store has answered. When lerPastasDosPedidos raises, the sizes are
    // already in s and this line is never reached.
    s.ordersRead = true;
    for (const TPastasPedido &p : pedidos) {
        // The set makes an order that names one folder on several paths count once for it.
        QSet<QString> names;
        for (const QString &c : p.caminhos)
            if (const QString n = orderFolderOf(c); !n.isEmpty())
                names.insert(n);
        for (const QString &n : names) {
            Need &need = needs[n];
            // A single order whose status still needs its files keeps the folder for good.
            // Otherwise the folder's age is the newest emission among its finished orders.
            if (!filesNoLongerNeeded(p.status))
                need.keep = true;
            else if (!need.newest.isValid() || p.emissao > need.newest)
                need.newest = p.emissao;
        }
    }

    // With keepDays 30, Expired removes a folder whose newest finished order is 31 days old and
    // keeps one that is 29 days old; Safe removes both.
    const QDateTime limit = now.addDays(-keepDays);
    for (Folder &f : folders) {
        const auto it = needs.find(f.name);
        bool remove = false;
        if (it == needs.end())
            remove = !madeThisRun.contains(f.name); // left by an earlier run
        else if (!it->second.keep)
            remove = mode == Mode::Safe
                     || (it->second.newest.isValid() && it->second.newest < limit);
        if (!remove)
            continue;
        ++s.removableFolders;
        s.removableBytes += f.bytes;
        s.removable << f.name;
        if (removable)
            removable->push_back(std::move(f));
    }
}

} // namespace

QString orderFolderOf(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = parts.size() - 2; i >= 0; --i)
        if (parts[i].compare(LvFiles::kTempFolder, Qt::CaseInsensitive) == 0)
            return parts[i + 1];
    return QString();
}

Survey survey(Mode mode, const QDateTime &now, int keepDays)
{
    Survey s;
    try {
        look(s, mode, now, keepDays, nullptr);
    } catch (const ELumivista &) {
        // The sizes measured before the failure stay in s; with this flag false, nothing counts as
        // removable.
        s.ordersRead = false;
    }
    return s;
}

Result clean(Mode mode, const QDateTime &now, int keepDays)
{
    std::vector<Folder> folders;
    Survey s;
    // Raises before the loop when the store cannot be read, so a failure removes nothing.
    look(s, mode, now, keepDays, &folders);
    Result r;
    for (const Folder &f : folders) {
        if (QDir(f.path).removeRecursively()) {
            ++r.removedFolders;
            r.freedBytes += f.bytes;
        } else {
            ++r.failedFolders;
            // A partial removal counts as freed only what is gone: the folder is measured again
            // after the attempt and that remainder is subtracted.
            r.freedBytes += f.bytes - bytesUnder(f.path);
        }
    }
    return r;
}

} // namespace TempHousekeeping
