#include "uUpdateApp.h"

#include "CatalogPackage.h"
#include "Clock.h"
#include "Database.h"
#include "LvError.h"
#include "ProgramFolder.h"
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
#include <cmath>
#include <mutex>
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

// Swaps the downloaded files into the program folder. Answers how many were installed.
int install(const QStringList &names, const QString &updatesFolder, const TUpdateUi &hooks)
{
    const QString suffix = QLatin1Char('.') + clockNow().date().toString(QStringLiteral("yyyyMMdd"))
                           + QStringLiteral(".backup");
    int installed = 0;
    for (const QString &name : names) {
        const QString source = updatesFolder + name;
        const QString target = ProgramFolder::file(name);
        const QString backup = target + suffix;
        if (QFileInfo::exists(backup))
            QFile::remove(backup);
        QFile::Permissions permissions;
        const bool replacing = QFileInfo::exists(target);
        if (replacing) {
            permissions = QFile::permissions(target);
            if (!QFile::rename(target, backup)) {
                call(hooks.message, QStringLiteral("Não foi possível renomear o arquivo ") + native(target));
                continue;
            }
        }
        if (!QFile::rename(source, target)) {
            // Put the program's own copy back before giving up, so that it keeps running.
            if (replacing)
                QFile::rename(backup, target);
            throw ELumivista(kCheckFailed);
        }
        if (replacing)
            QFile::setPermissions(target, permissions);
        ++installed;
    }
    return installed;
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

void TUpdateApp::UpdateNow(bool &bolupdBin)
{
    const TUpdateUi hooks = ui();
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
            QStringList downloaded;
            for (int j = 1; j <= n; ++j) {
                const ListedFile &f = files[size_t(j - 1)];
                if (isPlainFileName(f.name) && !needsDownload(ProgramFolder::file(f.name), f.time))
                    continue;
                if (downloadFile(cred, updatesFolder, f.name, j, n, status) && !downloaded.contains(f.name))
                    downloaded << f.name;
                else if (!downloaded.contains(f.name))
                    call(hooks.message,
                         QStringLiteral("Não foi possível baixar o arquivo ") + f.name + QStringLiteral(" no servidor."));
            }

            if (!downloaded.isEmpty() && install(downloaded, updatesFolder, hooks) > 0) {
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
