#include "uUpdateApp.h"

#include "CatalogPackage.h"
#include "Clock.h"
#include "Database.h"
#include "LvError.h"
#include "ProgramFolder.h"
#include "RunAside.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uSession.h"
#include "uTools.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace {

std::mutex g_uiMutex;
TUpdateUi g_ui;

TUpdateUi ui()
{
    std::lock_guard lock(g_uiMutex);
    return g_ui;
}

void call(const std::function<void(const QString &)> &hook, const QString &text)
{
    if (hook)
        hook(text);
}

void call(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

// The whole list when there is nothing to install: the bare XML declaration.
const QString kNothingToUpdate = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

const QString kCheckFailed = QStringLiteral(
    "Não foi possível verificar as atualizações neste momento. Se o problema persistir, por favor "
    "contate o suporte técnico.");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// p% of a transfer, rounded to the nearest whole number (halves to the even neighbour).
qint64 percent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return qint64(std::nearbyint(double(done) * 100.0 / double(total)));
}

// A name from the server's list names one file of the program folder: no folder part, no "..".
bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 255)
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

struct Credentials
{
    QString user;
    QString password;
};

Credentials sessionCredentials()
{
    TSession &s = TActiveSession::Session();
    return {s.User(), s.Password()};
}

// Calls the status hook only when the text changes, so that a large transfer does not repaint
// the splash once per block.
class StatusLine
{
public:
    explicit StatusLine(std::function<void(const QString &)> hook) : m_hook(std::move(hook)) {}
    void operator()(const QString &text)
    {
        if (text == m_last)
            return;
        m_last = text;
        call(m_hook, text);
    }

private:
    std::function<void(const QString &)> m_hook;
    QString m_last;
};

// The files of a folder (hidden ones too), not its sub-folders.
QFileInfoList filesIn(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Moves every "*.backup" file of the program folder into "backup", replacing one of the same
// name there. Nothing here stops the start.
void moveOldBackups(const QString &backupFolder)
{
    const QFileInfoList files = QDir(ProgramFolder::path())
                                    .entryInfoList({QStringLiteral("*.backup")},
                                                   QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : files) {
        const QString target = backupFolder + fi.fileName();
        if (QFileInfo::exists(target))
            QFile::remove(target);
        QFile::rename(fi.absoluteFilePath(), target);
    }
}

} // namespace

std::vector<ListedFile> parseUpdateList(const QString &xml)
{
    QXmlStreamReader r(xml);
    std::vector<ListedFile> files;
    if (!r.readNextStartElement())
        throw ELumivista(kCheckFailed);
    while (r.readNextStartElement()) { // one child per offered file
        ListedFile f;
        bool hasName = false;
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("name")) {
                f.name = r.readElementText(QXmlStreamReader::IncludeChildElements);
                hasName = true;
            } else if (r.name() == QLatin1String("time")) {
                f.time = r.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (r.name() == QLatin1String("mode")) {
                f.mode = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else {
                r.skipCurrentElement();
            }
        }
        if (r.hasError())
            break;
        if (!hasName)
            throw ELumivista(kCheckFailed);
        files.push_back(std::move(f));
    }
    if (r.hasError())
        throw ELumivista(kCheckFailed);
    // Whatever follows the document element must still be well formed.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        throw ELumivista(kCheckFailed);
    return files;
}

namespace {

bool needsDownload(const QString &localFile, const QString &serverTime)
{
    const QFileInfo fi(localFile);
    if (!fi.exists())
        return true;
    const QString localTime = fi.lastModified().toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    return QString::compare(localTime, serverTime, Qt::CaseSensitive) < 0;
}

// One program file into "updates": written under a temporary name and given its own name only
// when the server's whole announced size arrived. Answers whether it did.
bool downloadFile(const Credentials &cred, const QString &updatesFolder, const QString &name, int j, int n,
                  StatusLine &status)
{
    if (!isPlainFileName(name))
        return false;
    QDir().mkpath(updatesFolder);
    try {
        QSaveFile file(updatesFolder + name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        TDSConnFactory factory(cred.user, cred.password);
        TfrmServerMethodsClient proxy(factory.getDBXConn());
        qint64 expected = 0;
        auto text = [&](qint64 done, qint64 total) {
            // One pass, so that a '%' in the name is never taken for a place-holder.
            return QStringLiteral("Baixando arquivo %1 (%2 de %3 - %4%)")
                .arg(name, QString::number(j), QString::number(n), QString::number(percent(done, total)));
        };
        proxy.setTransferProgress([&](qint64 done, qint64 total) {
            if (total > 0)
                status(text(done, total));
        });
        ProxyPtr<QIODevice> stream = proxy.DownloadFile(name, expected);
        // The server has no such file: nothing to install.
        if (expected <= 0 || !stream)
            return false;
        const qint64 written = copyStreamBlocks(*stream, file, [&](qint64 done) { status(text(done, expected)); });
        if (written != expected || file.size() != expected) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (const ELumivista &) {
        return false;
    }
}

// The permissions an octal mode gives ("755", "0644"); nothing for anything else. Only the
// read, write and execute bits of owner, group and others are taken.
std::optional<QFile::Permissions> permissionsOf(const QString &mode)
{
    bool ok = false;
    const uint bits = mode.toUInt(&ok, 8);
    if (mode.isEmpty() || mode.size() > 4 || !ok || bits > 07777)
        return std::nullopt;
    QFile::Permissions p;
    const auto set = [&](uint bit, QFile::Permissions flags) {
        if (bits & bit)
            p |= flags;
    };
    set(0400, QFile::ReadOwner | QFile::ReadUser);
    set(0200, QFile::WriteOwner | QFile::WriteUser);
    set(0100, QFile::ExeOwner | QFile::ExeUser);
    set(0040, QFile::ReadGroup);
    set(0020, QFile::WriteGroup);
    set(0010, QFile::ExeGroup);
    set(0004, QFile::ReadOther);
    set(0002, QFile::WriteOther);
    set(0001, QFile::ExeOther);
    return p;
}

// One file to swap in: where it is staged, where it goes and where the program's copy is kept.
struct Swap
{
    QString staged;
    QString target;
    QString backup;
    bool replacing = false;
    bool oldMoved = false; // the program's copy is now the backup
    bool newMoved = false; // the new file is in place
};

// Puts back what the swaps done so far changed, the last first: the new file leaves (back into
// "updates"), the program's copy takes its name again.
void undo(std::vector<Swap> &swaps)
{
    for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) {
        if (it->newMoved && !QFile::rename(it->target, it->staged))
            QFile::remove(it->target);
        if (it->oldMoved)
            QFile::rename(it->backup, it->target);
        it->newMoved = it->oldMoved = false;
    }
}

// Swaps the downloaded files into the program folder, all or none. Answers how many were
// installed (0 after a program copy that cannot be renamed, with its message); a new file that
// cannot be moved into place raises the update check's failure message. Either way nothing of the
// attempt remains.
int install(const std::vector<ListedFile> &files, const QString &updatesFolder, const TUpdateUi &hooks)
{
    const QString suffix = QLatin1Char('.') + clockNow().date().toString(QStringLiteral("yyyyMMdd"))
                           + QStringLiteral(".backup");
    // Staged first: every new file in "updates" with the permissions it will have.
    std::vector<Swap> swaps;
    for (const ListedFile &f : files) {
        Swap s;
        s.staged = updatesFolder + f.name;
        s.target = ProgramFolder::file(f.name);
        s.backup = s.target + suffix;
        s.replacing = QFileInfo::exists(s.target) || QFileInfo(s.target).isSymLink();
        // A new file takes the list's mode (else rw-r--r--); a replaced one keeps its own and takes
        // any the list adds, so an executable stays executable either way.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                         | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
        const auto given = permissionsOf(f.mode);
        if (s.replacing)
            permissions = QFile::permissions(s.target) | given.value_or(QFile::Permissions());
        else if (given)
            permissions = *given;
        if (!QFile::setPermissions(s.staged, permissions))
            throw ELumivista(kCheckFailed);
        swaps.push_back(s);
    }
    // Then swapped, undone whole when any step fails.
    for (Swap &s : swaps) {
        if (QFileInfo::exists(s.backup))
            QFile::remove(s.backup);
        if (s.replacing) {
            if (!QFile::rename(s.target, s.backup)) {
                undo(swaps);
                call(hooks.message, QStringLiteral("Não foi possível renomear o arquivo ") + native(s.target));
                return 0;
            }
            s.oldMoved = true;
        }
        if (!QFile::rename(s.staged, s.target)) {
            // A move that copies (another disk) may leave part of the file behind; the program's
            // own copy, if any, is the backup by now.
            QFile::remove(s.target);
            undo(swaps);
            throw ELumivista(kCheckFailed);
        }
        s.newMoved = true;
    }
    return int(swaps.size());
}

// Closes the splash when the catalog update ends, however it ends.
struct SplashGuard
{
    const TUpdateUi &hooks;
    ~SplashGuard() { call(hooks.closeSplash); }
};

bool updateData(const Credentials &cred, const TUpdateUi &hooks)
{
    call(hooks.showSplash);
    SplashGuard guard{hooks};

    QString vdb;
    QString vdados;
    std::unique_ptr<DbConnection> db;
    try {
        db = std::make_unique<DbConnection>();
        DbQuery q = db->query(QStringLiteral("select PARAMETRO, CONTEUDO from PARAMETROS where PARAMETRO IN (?, ?)"),
                              {QStringLiteral("V_DB"), QStringLiteral("V_DADOS")});
        while (q.next()) {
            const QString parametro = q.text("PARAMETRO").trimmed();
            if (parametro == QLatin1String("V_DB"))
                vdb = q.text("CONTEUDO").trimmed();
            else if (parametro == QLatin1String("V_DADOS"))
                vdados = q.text("CONTEUDO").trimmed();
        }
    } catch (const ELumivista &e) {
        call(hooks.message, QStringLiteral("Ocorreu o seguinte erro: ") + e.message());
        vdb.clear();
        vdados.clear();
    }

    TDSConnFactory factory(cred.user, cred.password);
    TfrmServerMethodsClient proxy(factory.getDBXConn());
    qint64 size = 0;
    ProxyPtr<QIODevice> stream = proxy.DownloadUpdate(vdb, vdados, size);
    if (size == 0 || !stream)
        return false; // the versions are current
    StatusLine status(hooks.setSplashStatus);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        copyStreamBlocks(*stream, buffer, [&](qint64 done) {
            status(QStringLiteral("Baixando atualização de dados (%1% concluído)").arg(percent(done, size)));
        });
    }
    const std::optional<TCatalogPackage> package = CatalogPackage::read(bytes);
    if (!package)
        return false; // cut short or not JSON: nothing of it is applied

    if (!db) {
        try {
            db = std::make_unique<DbConnection>();
        } catch (const ELumivista &) {
            return false;
        }
    }
    CatalogPackage::ApplyHooks apply;
    apply.status = hooks.setSplashStatus;
    apply.message = hooks.message;
    return CatalogPackage::apply(*db, *package, apply) == CatalogPackage::ApplyResult::Applied;
}

} // namespace

TUpdateUi TUpdateApp::setUi(TUpdateUi newUi)
{
    std::lock_guard lock(g_uiMutex);
    std::swap(g_ui, newUi);
    return newUi;
}

bool TUpdateApp::UpdateData()
{
    return updateData(sessionCredentials(), ui());
}

namespace {

// The hooks as the update calls them from its worker: each one runs on the interface thread.
template <class... A>
std::function<void(A...)> onInterface(std::function<void(A...)> hook)
{
    if (!hook)
        return hook;
    return [hook](A... args) { onInterfaceThread([&] { hook(args...); }); };
}

TUpdateUi onInterface(const TUpdateUi &ui)
{
    return {onInterface(ui.message), onInterface(ui.showSplash), onInterface(ui.setSplashStatus),
            onInterface(ui.closeSplash), onInterface(ui.terminateApplication)};
}

void updateNow(const TUpdateUi &hooks, bool &bolupdBin);

} // namespace

void TUpdateApp::UpdateNow(bool &bolupdBin)
{
    // The server calls, the downloads and the catalog's database work wait off the interface
    // thread, which keeps painting the splash; what the update shows is shown there.
    if (onTheInterfaceThread()) {
        const TUpdateUi hooks = onInterface(ui());
        runAside([&] { updateNow(hooks, bolupdBin); });
    } else {
        updateNow(ui(), bolupdBin);
    }
}

namespace {

void updateNow(const TUpdateUi &hooks, bool &bolupdBin)
{
    const Credentials cred = sessionCredentials();

    const QString backupFolder = getBackupFolder();
    moveOldBackups(backupFolder);

    TDSConnFactory factory(cred.user, cred.password);
    if (!factory.isConnected())
        return; // no server: the program starts as it is

    try {
        const QString list = [&] {
            TfrmServerMethodsClient proxy(factory.getDBXConn());
            return proxy.ListUpdates();
        }();
        factory.close();

        if (list != kNothingToUpdate) {
            const QString updatesFolder = getUpdatesFolder();
            for (const QFileInfo &fi : filesIn(updatesFolder))
                if (!QFile::remove(fi.absoluteFilePath()))
                    call(hooks.message, QStringLiteral("Não foi possível apagar o arquivo ") + native(fi.absoluteFilePath()));

            const std::vector<ListedFile> files = parseUpdateList(list);
            const int n = int(files.size());
            StatusLine status(hooks.setSplashStatus);
            std::vector<ListedFile> downloaded;
            const auto isDownloaded = [&](const QString &name) {
                return std::any_of(downloaded.begin(), downloaded.end(),
                                   [&](const ListedFile &d) { return d.name == name; });
            };
            for (int j = 1; j <= n; ++j) {
                const ListedFile &f = files[size_t(j - 1)];
                if (isPlainFileName(f.name) && !needsDownload(ProgramFolder::file(f.name), f.time))
                    continue;
                if (isDownloaded(f.name))
                    continue;
                if (downloadFile(cred, updatesFolder, f.name, j, n, status))
                    downloaded.push_back(f);
                else
                    call(hooks.message,
                         QStringLiteral("Não foi possível baixar o arquivo ") + f.name + QStringLiteral(" no servidor."));
            }

            if (!downloaded.empty() && install(downloaded, updatesFolder, hooks) > 0) {
                call(hooks.message, QStringLiteral("O aplicativo foi atualizado e deve ser iniciado novamente."));
                bolupdBin = true;
                call(hooks.terminateApplication);
                return;
            }
        }

        updateData(cred, hooks);
    } catch (const std::exception &) {
        call(hooks.message, kCheckFailed);
    }
}

} // namespace
