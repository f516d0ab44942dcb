#pragma once

#include <QSize>
#include <QString>
#include <functional>

// Names of the files and folders beside the executable.
namespace LvFiles {
inline const QString kSettings = QStringLiteral("lumivista.ini");
inline const QString kServers = QStringLiteral("servidores.ini");
inline const QString kSession = QStringLiteral("lumivista.cfg");
inline const QString kNoImage = QStringLiteral("no_image.png");
inline const QString kTempFolder = QStringLiteral("temp");
inline const QString kUpdatesFolder = QStringLiteral("updates");
inline const QString kBackupFolder = QStringLiteral("backup");
} // namespace LvFiles

// The version shown to the user and sent to the server as "BinVersion".
QString getVersion();

// The server host used when "servidores.ini" does not name one.
inline const QString kDefaultServerHost = QStringLiteral("pedidos.lumivista.com.br");

// ---- "lumivista.ini" -------------------------------------------------------------------------

// "Style" of "Aparencia": "jet" by default, answered in lower case whatever the case it is written
// in; a name other than "native" without a built-in style resource reads as "native".
QString getStyleName();
// Writes the name and applies it through the style hooks below.
void setStyleName(const QString &name);

// Whether a built-in style resource "style_" + name exists.
bool hasStyleResource(const QString &name);

// The window layer installs these at start-up: how a named style and the native look are applied.
struct StyleHooks
{
    std::function<void(const QString &)> applyStyle; // a built-in style by name
    std::function<void()> applyNative;               // the platform's own look
};
void setStyleHooks(StyleHooks hooks);

// "Direct2D" of "Aparencia" (default true) and the drawing switch it feeds. The switch is read by
// the window layer once, before the first window exists.
bool getDirect2D();
void setDirect2D(bool value); // writes the key as "direct2d" and sets the switch
void loadDirect2D();          // copies the setting into the switch
bool direct2DSwitch();

// "Largura"/"Altura" of "Slide", 300 by 300 by default.
QSize getSlideSize();
void setSlideSize(int width, int height);
// The folder browser's reading: default 0, and any value below 200 becomes 200 and is written back.
QSize getBrowserSlideSize();

// "MemoriaMaximaMB" of "Imagens": how many mebibytes one picture may take while it is decoded
// (1024 by default; values below 16 read as 16). A picture that would need more is refused.
int getPictureMemoryLimitMB();
// "CacheMiniaturasMB" of "Imagens": how many mebibytes the browser's thumbnail cache may take on
// disk (256 by default; 0 keeps no thumbnails).
int getThumbnailCacheMB();

// "Lembrar" of "Login": "S" or "N" (default).
QString getLembrar();
void setLembrar(const QString &value);

// "Porta" of "Servidor" (default 300) and "server01" of "Servidores" in "servidores.ini".
int getServerPort();
QString getServerHost();
// "Protocolo" of "Servidores" ("http" by default, or "https"; a host written "https://…" is TLS
// whatever it says) and "CertificadoCA" (a CA file in PEM for a laboratory's own certificate,
// relative to the program folder; empty: the system's authorities).
QString getServerScheme();
QString getServerCaFile();
// "TempoLimite" of "Servidor": seconds after which a server call without an answer, or a transfer
// that stalls, gives up (default 30, at least 1).
int getServerCallTimeout();
// "Pausado" of "Envio": the send queue starts paused (the user chose to keep it so on closing).
bool getSendPaused();
void setSendPaused(bool paused);

// ---- pictures and working folders --------------------------------------------------------------

// kind 0 "me_", 1 "tc_", 2 "te_": the option picture beside the executable, else "no_image.png",
// else an empty string.
QString getOptionImagePath(int kind, const QString &key);

// The working folders beside the executable, created on first need; each ends with '/'.
QString getTempFolder();
QString getUpdatesFolder();
QString getBackupFolder();

// A new order's folder, the caller's alone: getTempFolder() + the local date and time as
// "ddmmyyyyhhmmss" + '/', made here and now. A name that is taken (another order composed in the
// same second, a folder left from an earlier run) is never used again: the first free of
// "ddmmyyyyhhmmss_2", "_3", … is made instead. Each folder is made with one mkdir, which fails
// when the folder exists, so two composers asking at the same moment (on any thread) never share
// a folder. The composers keep it as the order's file path. Raises ELumivista when no folder can
// be made.
QString makeOrderFolder();
// Removes the folder of a compose that failed or was abandoned, with everything in it: the
// composer calls it for a folder that makeOrderFolder gave it and that no stored order holds.
// Only a folder directly inside temp/ is removed (a path elsewhere, temp/ itself or a link is
// left alone); answers whether the folder is gone.
bool removeOrderFolder(const QString &folder);
// The names (not paths) of the folders in the current temp/ that this run of the program made and
// has not removed: folders of composes under way, which the housekeeping of temp/ never touches.
QStringList orderFoldersMadeThisRun();
// Whether a name under temp/ is one makeOrderFolder gives ("ddmmyyyyhhmmss" or with "_n").
bool isOrderFolderName(const QString &name);

// "DiasConfirmados" of "Temp": how many days the folder of an order the laboratory confirmed is
// kept in temp/ (default 30; a value that is not a whole number from 0 up reads as 30).
int getTempKeepDays();

// A phone number as the order forms keep it: at most 11 digits and 20 characters, so numbers
// written with blanks, hyphens or parentheses ("11 99999-0000", "(11) 99999-0000") stay whole
// while a longer run of digits is cut after its 11th digit.
QString limitarTelefone(const QString &fone);
inline constexpr int kMaxDigitosTelefone = 11;
inline constexpr int kMaxTelefone = 20;

// A picture name made safe for the order folder: accented Latin-1 letters become their plain
// letters, then every character other than an ASCII letter, digit or one of ( ) + - . = [ ] _ { }
// becomes '_' ("Ação ã.JPG" -> "Acao_a.JPG").
QString toSafeFileName(const QString &name);
