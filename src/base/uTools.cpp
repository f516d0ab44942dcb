/*
 * Reads and writes the program's settings in the ini files beside the executable. Each getter
 * calls IniFile on every call and applies its own default and bounds. It also makes and removes
 * the working folders under the program folder. A style change is written first and then applied
 * through hooks the window layer installs; the hooks are copied under a mutex so they run without
 * the lock held. Order folders are made with one mkdir per candidate name and recorded in a set
 * guarded by its own mutex, which removeOrderFolder and orderFoldersMadeThisRun read. Picture
 * names and phone numbers are turned into the forms the orders keep.
 */
#include "uTools.h"

#include "Clock.h"
#include "IniFile.h"
#include "LvError.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>

namespace {

QString settingsFile()
{
    return ProgramFolder::file(LvFiles::kSettings);
}

QMutex g_hooksMutex;
QMutex g_foldersMutex;
QSet<QString> g_foldersMadeThisRun;
constexpr int kDefaultKeepDays = 30;
StyleHooks g_hooks;
// Starts true, matching getDirect2D's default, until loadDirect2D or setDirect2D sets it; atomic,
// so any thread may read it without a lock.
std::atomic<bool> g_direct2D{true};

QString ensureFolder(const QString &name)
{
    const QString folder = ProgramFolder::file(name);
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(folder))
        throw ELumivista(QStringLiteral("Não foi possível criar a pasta %1").arg(folder));
    return folder + QLatin1Char('/');
}

} // namespace

QString getVersion()
{
    return QStringLiteral("3.1.1");
}

bool hasStyleResource(const QString &name)
{
    return !name.isEmpty() && QFile::exists(QStringLiteral(":/styles/style_%1.qss").arg(name));
}

QString getStyleName()
{
    // Style names are lower case; a name written by hand in another case ("Jet") is the same style.
    const QString v = IniFile::readString(settingsFile(), QStringLiteral("Aparencia"),
                                          QStringLiteral("Style"), QStringLiteral("jet"))
                          .toLower();
    // A style without its ":/styles/style_<name>.qss" resource, such as a hand-written "blue",
    // falls back to "native", which needs none.
    if (v != QLatin1String("native") && !hasStyleResource(v))
        return QStringLiteral("native");
    return v;
}

void setStyleHooks(StyleHooks hooks)
{
    QMutexLocker lock(&g_hooksMutex);
    g_hooks = std::move(hooks);
}

void setStyleName(const QString &name)
{
    IniFile::writeString(settingsFile(), QStringLiteral("Aparencia"), QStringLiteral("Style"), name);
    // The hooks are copied while locked and run after the lock is released, so a hook that itself
    // calls setStyleHooks does not deadlock on the non-recursive mutex.
    StyleHooks hooks;
    {
        QMutexLocker lock(&g_hooksMutex);
        hooks = g_hooks;
    }
    // The name is written even when it cannot be applied: a non-native name without a style
    // resource, or a hook that was never installed, changes nothing on screen.
    if (name != QLatin1String("native")) {
        if (hasStyleResource(name) && hooks.applyStyle)
            hooks.applyStyle(name);
    } else if (hooks.applyNative) {
        hooks.applyNative();
    }
}

bool getDirect2D()
{
    return IniFile::readBool(settingsFile(), QStringLiteral("Aparencia"), QStringLiteral("Direct2D"),
                             true);
}

void setDirect2D(bool value)
{
    IniFile::writeBool(settingsFile(), QStringLiteral("Aparencia"), QStringLiteral("direct2d"), value);
    g_direct2D = value;
}

void loadDirect2D()
{
    g_direct2D = getDirect2D();
}

bool direct2DSwitch()
{
    return g_direct2D;
}

QSize getSlideSize()
{
    const QString f = settingsFile();
    return {IniFile::readInteger(f, QStringLiteral("Slide"), QStringLiteral("Largura"), 300),
            IniFile::readInteger(f, QStringLiteral("Slide"), QStringLiteral("Altura"), 300)};
}

void setSlideSize(int width, int height)
{
    const QString f = settingsFile();
    IniFile::writeInteger(f, QStringLiteral("Slide"), QStringLiteral("Largura"), width);
    IniFile::writeInteger(f, QStringLiteral("Slide"), QStringLiteral("Altura"), height);
}

QSize getBrowserSlideSize()
{
    const QString f = settingsFile();
    // Default 0 here, unlike getSlideSize's 300, so an absent key reads below 200 and is written
    // back as 200.
    int w = IniFile::readInteger(f, QStringLiteral("Slide"), QStringLiteral("Largura"), 0);
    if (w < 200) {
        w = 200;
        IniFile::writeInteger(f, QStringLiteral("Slide"), QStringLiteral("Largura"), w);
    }
    int h = IniFile::readInteger(f, QStringLiteral("Slide"), QStringLiteral("Altura"), 0);
    if (h < 200) {
        h = 200;
        IniFile::writeInteger(f, QStringLiteral("Slide"), QStringLiteral("Altura"), h);
    }
    return {w, h};
}

int getPictureMemoryLimitMB()
{
    const int mb = IniFile::readInteger(settingsFile(), QStringLiteral("Imagens"),
                                        QStringLiteral("MemoriaMaximaMB"), 1024);
    // A setting of 0 or a negative number reads as 16.
    return std::max(16, mb);
}

int getThumbnailCacheMB()
{
    const int mb = IniFile::readInteger(settingsFile(), QStringLiteral("Imagens"),
                                        QStringLiteral("CacheMiniaturasMB"), 256);
    return std::max(0, mb);
}

QString getLembrar()
{
    return IniFile::readString(settingsFile(), QStringLiteral("Login"), QStringLiteral("Lembrar"),
                               QStringLiteral("N"));
}

void setLembrar(const QString &value)
{
    IniFile::writeString(settingsFile(), QStringLiteral("Login"), QStringLiteral("Lembrar"), value);
}

int getServerPort()
{
    return IniFile::readInteger(settingsFile(), QStringLiteral("Servidor"), QStringLiteral("Porta"),
                                300);
}

QString getServerHost()
{
    return IniFile::readString(ProgramFolder::file(LvFiles::kServers), QStringLiteral("Servidores"),
                               QStringLiteral("server01"), kDefaultServerHost);
}

QString getServerScheme()
{
    const QString s = IniFile::readString(ProgramFolder::file(LvFiles::kServers), QStringLiteral("Servidores"),
                                          QStringLiteral("Protocolo"), QStringLiteral("http"))
                          .toLower();
    // Any value other than "https" after lowering, such as "HTTPS " with a blank or "ftp", reads
    // as "http".
    return s == QLatin1String("https") ? s : QStringLiteral("http");
}

QString getServerCaFile()
{
    const QString f = IniFile::readString(ProgramFolder::file(LvFiles::kServers), QStringLiteral("Servidores"),
                                          QStringLiteral("CertificadoCA"), QString());
    if (f.isEmpty())
        return f;
    // A relative name is resolved against the program folder and cleaned: "certs/../ca.pem" gives
    // the program folder's "ca.pem". An absolute path is only cleaned.
    return QDir::cleanPath(QDir(ProgramFolder::path()).absoluteFilePath(f));
}

int getServerCallTimeout()
{
    // A setting of 0 or a negative number reads as 1 second.
    return qMax(1, IniFile::readInteger(settingsFile(), QStringLiteral("Servidor"), QStringLiteral("TempoLimite"), 30));
}

bool getSendPaused()
{
    return IniFile::readInteger(settingsFile(), QStringLiteral("Envio"), QStringLiteral("Pausado"), 0) != 0;
}

void setSendPaused(bool paused)
{
    IniFile::writeInteger(settingsFile(), QStringLiteral("Envio"), QStringLiteral("Pausado"), paused ? 1 : 0);
}

QString getOptionImagePath(int kind, const QString &key)
{
    static const char *const prefixes[] = {"me_", "tc_", "te_"};
    // The key comes from the catalog; it names a picture beside the executable and nothing else.
    const bool plainKey = !key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\'))
                          && !key.contains(QLatin1String(".."));
    // A kind outside 0..2 would index past prefixes, so it also takes the fallback.
    if (kind >= 0 && kind <= 2 && plainKey) {
        const QString p = ProgramFolder::file(QLatin1String(prefixes[kind]) + key + QStringLiteral(".png"));
        if (QFile::exists(p))
            return p;
    }
    const QString noImage = ProgramFolder::file(LvFiles::kNoImage);
    return QFile::exists(noImage) ? noImage : QString();
}

QString getTempFolder()
{
    return ensureFolder(LvFiles::kTempFolder);
}

QString getUpdatesFolder()
{
    return ensureFolder(LvFiles::kUpdatesFolder);
}

QString getBackupFolder()
{
    return ensureFolder(LvFiles::kBackupFolder);
}

QString makeOrderFolder()
{
    const QString temp = getTempFolder();
    // Fourteen digits at second resolution, the form isOrderFolderName accepts.
    const QString base = clockNow().toString(QStringLiteral("ddMMyyyyHHmmss"));
    QDir dir(temp);
    // Candidates are base, base_2, base_3 … base_9999. The set records the cleaned path without
    // the trailing '/', the same form removeOrderFolder removes.
    for (int n = 1; n <= 9999; ++n) {
        const QString name = n == 1 ? base : base + QStringLiteral("_%1").arg(n);
        // mkdir fails when the name exists (as a folder, a file or a link): the folder made here
        // is this caller's alone.
        if (dir.mkdir(name)) {
            QMutexLocker lock(&g_foldersMutex);
            g_foldersMadeThisRun.insert(QDir::cleanPath(temp + name));
            return temp + name + QLatin1Char('/');
        }
        // A failed mkdir moves on to the next suffix only when something occupies the name;
        // isSymLink also catches a dangling link, for which exists() is false.
        if (!QFileInfo::exists(temp + name) && !QFileInfo(temp + name).isSymLink())
            break; // not taken, yet it cannot be made: the disk or the folder refuses
    }
    // Reached when mkdir is refused on a free name, or when all 9999 names are taken.
    throw ELumivista(QStringLiteral("Não foi possível criar a pasta do pedido em %1")
                         .arg(QDir::toNativeSeparators(temp)));
}

bool removeOrderFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // The path is made absolute and cleaned first, so "temp/x/../y" or a relative path compares in
    // the same form as the recorded ones.
    const QFileInfo fi(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    const QString temp = QDir::cleanPath(ProgramFolder::file(LvFiles::kTempFolder));
    // The parent must equal temp/ exactly, so nested folders, temp/ itself and paths elsewhere are
    // refused. A link is refused before anything is removed.
    if (fi.isSymLink() || QDir::cleanPath(fi.absolutePath()) != temp || fi.fileName().isEmpty())
        return false;
    {
        QMutexLocker lock(&g_foldersMutex);
        // Forgotten before removal is tried, so the folder leaves orderFoldersMadeThisRun even if
        // removeRecursively later fails.
        g_foldersMadeThisRun.remove(fi.absoluteFilePath());
    }
    // A folder that is already gone counts as removed.
    if (!fi.exists())
        return true;
    if (!fi.isDir())
        return false;
    return QDir(fi.absoluteFilePath()).removeRecursively();
}

QStringList orderFoldersMadeThisRun()
{
    const QString temp = QDir::cleanPath(ProgramFolder::file(LvFiles::kTempFolder));
    QStringList names;
    QMutexLocker lock(&g_foldersMutex);
    for (const QString &path : std::as_const(g_foldersMadeThisRun)) {
        const QFileInfo fi(path);
        // Only entries whose parent is the current temp/ are listed, in the set's unspecified
        // order.
        if (fi.absolutePath() == temp)
            names << fi.fileName();
    }
    return names;
}

bool isOrderFolderName(const QString &name)
{
    // Fourteen digits with an optional "_n": "12345678901234_2" matches, while the 13-digit
    // "1234567890123_2" does not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{14}(_[0-9]+)?$"));
    return pattern.match(name).hasMatch();
}

int getTempKeepDays()
{
    const int days = IniFile::readInteger(settingsFile(), QStringLiteral("Temp"),
                                          QStringLiteral("DiasConfirmados"), kDefaultKeepDays);
    // Only negatives are replaced; 0 stays 0.
    return days < 0 ? kDefaultKeepDays : days;
}

QString toSafeFileName(const QString &name)
{
    // Plain letters for U+00C0..U+00FF; '\0' marks the characters left to the second step.
    static const char kPlain[] = "AAAAA\0\0CEEEEIIII\0\0OOOOO\0\0UUUU\0\0\0aaaaa\0\0ceeeeiiii\0\0ooooo\0\0uuuu\0\0\0";
    static const QString kKept = QStringLiteral("()+-.=[]_{}");
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const ushort u = c.unicode();
        // The index u - 0xC0 runs over 0..63 of the table. A '\0' entry leaves the character for
        // the second step, where, being non-ASCII and not in kKept, it becomes '_'.
        if (u >= 0xC0 && u <= 0xFF && kPlain[u - 0xC0] != '\0')
            c = QLatin1Char(kPlain[u - 0xC0]);
        const ushort v = c.unicode();
        const bool ascii = (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9');
        // Each UTF-16 unit of the input gives exactly one output unit, so the result has the
        // input's length.
        out += (ascii || kKept.contains(c)) ? c : QLatin1Char('_');
    }
    return out;
}

QString limitarTelefone(const QString &fone)
{
    QString out;
    int digitos = 0;
    for (QChar c : fone) {
        // Both limits stop copying at once: "11 99999-0000" keeps all 11 digits, while
        // "123456789012" stops at its 12th digit and gives 11 characters.
        if (out.size() >= kMaxTelefone)
            break;
        if (c.isDigit()) {
            if (digitos == kMaxDigitosTelefone)
                break;
            ++digitos;
        }
        out += c;
    }
    return out;
}
