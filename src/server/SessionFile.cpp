/*
 * Keeps one login session in a file as a single enciphered line. write formats the record as
 * tagged text and enciphers it with AES-256-GCM under a 32-byte key held in its own owner-only
 * file in the program folder. It then replaces the session file whole. read takes the first line
 * back, deciphers it and parses the tags. encipher creates the key when it finds none, but
 * decipher never does, so a session file without its key reads as no session.
 */
#include "SessionFile.h"

#include "LvError.h"
#include "ProgramFolder.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Bound into every tag as additional data, so text enciphered under another label fails the tag
// check even with the right key.
const QByteArray kAad = QByteArrayLiteral("lumivista.cfg/1");

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

QString keyPath()
{
    return ProgramFolder::file(SessionFile::kKeyFile);
}

std::optional<QByteArray> readKey()
{
    QFile f(keyPath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads one byte more than a key so that a longer file is caught: a 40-byte file gives 33
    // bytes here, not 32, and so no key.
    const QByteArray key = f.read(kKeyBytes + 1);
    if (key.size() != kKeyBytes)
        return std::nullopt;
    // The key is the owner's alone; tighten a file that someone loosened.
    const auto perms = f.permissions();
    if (perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther))
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

// A new key, written owner-only from the start (never readable by others, not even briefly),
// then moved into place.
QByteArray makeKey()
{
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1)
        throw ELumivista(QStringLiteral("Não foi possível gerar a chave da sessão."));
    const QByteArray finalPath = QFile::encodeName(keyPath());
    const QByteArray tempPath = finalPath + ".new";
    ::unlink(tempPath.constData());
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, key.constData(), size_t(key.size())) == key.size();
        // Flushed to disk before the rename so the key's name never points at unwritten bytes;
        // once ok is false, each later step keeps it false.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    // The rename replaces any old key file in one step; on any failure the temporary file is
    // removed and the error raised.
    if (!ok || ::rename(tempPath.constData(), finalPath.constData()) != 0) {
        ::unlink(tempPath.constData());
        throw ELumivista(QStringLiteral("Não foi possível gravar a chave da sessão."));
    }
    return key;
}

// Values are written with '&', '<' and '>' escaped, so that a password holding "</password>"
// reads back as it was; values without those characters are written exactly as they are.
QString escaped(QString v)
{
    return v.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// Undoes escaped with "&amp;" replaced last, so "&amp;lt;" (a literal "&lt;") reads back as "&lt;"
// and not as "<".
QString unescaped(QString v)
{
    return v.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Finds the first opening tag and the first closing tag after it; because values have '<' escaped,
// no value can close a tag early. found is false when either tag is missing.
QString between(const QString &line, const QString &tag, bool *found)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype start = line.indexOf(open);
    if (start < 0) {
        *found = false;
        return {};
    }
    const qsizetype from = start + open.size();
    const qsizetype end = line.indexOf(close, from);
    if (end < 0) {
        *found = false;
        return {};
    }
    *found = true;
    return unescaped(line.mid(from, end - from));
}

} // namespace

namespace SessionFile {

// The login time is written in the C locale with the fewest digits that read back as the same
// double, e.g. 45000.5 as "45000.5".
QString formatLine(const SessionRecord &r)
{
    return QStringLiteral("<user>") + escaped(r.user) + QStringLiteral("</user><password>") + escaped(r.password)
           + QStringLiteral("</password><lastlogin>")
           + QLocale::c().toString(r.lastLogin, 'f', QLocale::FloatingPointShortest)
           + QStringLiteral("</lastlogin><codigo>") + escaped(r.codigo) + QStringLiteral("</codigo><nome>") + escaped(r.nome)
           + QStringLiteral("</nome>");
}

// user, password and lastlogin must be present; codigo and nome read as empty when their tags are
// missing.
std::optional<SessionRecord> parseLine(const QString &line)
{
    SessionRecord r;
    bool found = false;
    r.user = between(line, QStringLiteral("user"), &found);
    if (!found)
        return std::nullopt;
    r.password = between(line, QStringLiteral("password"), &found);
    if (!found)
        return std::nullopt;
    QString last = between(line, QStringLiteral("lastlogin"), &found).trimmed();
    if (!found)
        return std::nullopt;
    // A comma separator is accepted too, e.g. "45000,5" reads as 45000.5; infinity and NaN reject
    // the line.
    last.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    r.lastLogin = QLocale::c().toDouble(last, &ok);
    if (!ok || !std::isfinite(r.lastLogin))
        return std::nullopt;
    r.codigo = between(line, QStringLiteral("codigo"), &found);
    r.nome = between(line, QStringLiteral("nome"), &found);
    return r;
}

// Returns the Base64 of nonce (12 bytes), ciphertext (as long as the UTF-8 input) and tag (16
// bytes), e.g. 28 decoded bytes for an empty text. Each call draws a fresh random nonce.
QString encipher(const QString &plain)
{
    std::optional<QByteArray> key = readKey();
    if (!key)
        key = makeKey();
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceBytes) != 1)
        throw ELumivista(QStringLiteral("Não foi possível cifrar a sessão."));
    const QByteArray in = plain.toUtf8();
    QByteArray out(in.size() + 16, '\0');
    QByteArray tag(kTagBytes, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key->constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
              && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) == 1
              && EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad.constData()),
                                   int(kAad.size())) == 1
              && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                                   reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
    if (!ok)
        throw ELumivista(QStringLiteral("Não foi possível cifrar a sessão."));
    // GCM adds no padding, so total equals the input's length and the spare room is cut off.
    out.resize(total);
    return QString::fromLatin1((nonce + out + tag).toBase64());
}

std::optional<QString> decipher(const QString &line)
{
    const std::optional<QByteArray> key = readKey();
    if (!key)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(line.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Anything that is not strict Base64, or is shorter than nonce plus tag (28 bytes), is no
    // session.
    if (!decoded || (*decoded).size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const QByteArray &d = *decoded;
    const QByteArray nonce = d.left(kNonceBytes);
    const QByteArray tag = d.right(kTagBytes);
    const QByteArray ct = d.mid(kNonceBytes, d.size() - kNonceBytes - kTagBytes);
    QByteArray out(ct.size() + 16, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key->constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
              && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) == 1
              && EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad.constData()),
                                   int(kAad.size())) == 1
              && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                                   reinterpret_cast<const unsigned char *>(ct.constData()), int(ct.size())) == 1;
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                   const_cast<char *>(tag.constData())) == 1;
    // The tag check: a text made under another key, or altered, fails here.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) == 1;
    if (!ok)
        return std::nullopt;
    total += len;
    out.resize(total);
    return QString::fromUtf8(out);
}

void write(const QString &path, const SessionRecord &r)
{
    // QSaveFile writes beside the target and commit replaces it whole, so a failed write leaves
    // the old session in place.
    const QByteArray line = encipher(formatLine(r)).toLatin1() + '\n';
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(line) != line.size() || !f.commit())
        throw ELumivista(QStringLiteral("Não foi possível gravar o arquivo de sessão."));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<SessionRecord> read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first line counts, up to 64 KiB; decipher trims its newline.
    const QByteArray first = f.readLine(64 * 1024);
    const std::optional<QString> plain = decipher(QString::fromLatin1(first));
    if (!plain)
        return std::nullopt;
    return parseLine(*plain);
}

} // namespace SessionFile
