/*
 * Stores thumbnails as single files named by a hash of picture path and image area. Each file is a
 * data stream of header, picture stamp, dimensions, orientation and JPEG bytes, followed by the
 * SHA-1 of that stream; find checks hash, header, key and stamp before decoding, and store writes
 * to a random temporary name and renames it into place. Only the byte count and trimming are under
 * the mutex; entry files are read and written outside it.
 */
#include "ThumbnailCache.h"

#include "uTools.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr quint32 kMagic = 0x4C565448; // "LVTH"
constexpr quint16 kVersion = 1;
constexpr int kHashBytes = 20;         // SHA-1 of everything before it
const QString kSuffix = QStringLiteral(".lvt");

qint64 fileSize(const QString &path)
{
    struct stat st;
    // A missing file counts as 0 bytes, so a first entry adds its full size to the total.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setQuality(90);
    return writer.write(image) ? out : QByteArray();
}

} // namespace

TThumbnailCache::TThumbnailCache(QString folder, qint64 limitBytes)
    : m_folder(std::move(folder)), m_limit(std::max<qint64>(0, limitBytes))
{
}

std::shared_ptr<TThumbnailCache> TThumbnailCache::forUser()
{
    // Built once on first call as a function-local static, so later changes of the setting do not
    // reach it; megabytes become bytes by a shift of 20.
    static const std::shared_ptr<TThumbnailCache> cache =
        std::make_shared<TThumbnailCache>(defaultFolder(), qint64(getThumbnailCacheMB()) << 20);
    return cache;
}

std::optional<TThumbnailCache::Stamp> TThumbnailCache::stampOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Nanoseconds since the epoch: a file modified at 2 s and 5 ns has modifiedNs 2000000005.
    return Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString TThumbnailCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/lumivista/thumbnails");
}

QString TThumbnailCache::entryPath(const QString &path, QSizeF area) const
{
    QByteArray key = path.toUtf8();
    // Example key: the path, a newline and "120.50x80.00" for an area of 120.5 x 80; areas that
    // agree to two decimals share a file name, and find tells them apart by the stored width and
    // height.
    key += '\n' + QByteArray::number(area.width(), 'f', 2) + 'x' + QByteArray::number(area.height(), 'f', 2);
    return m_folder + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) + kSuffix;
}

std::optional<TSlidePicture> TThumbnailCache::find(const QString &path, QSizeF area) const
{
    const QString entry = entryPath(path, area);
    QFile f(entry);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = f.readAll();
    f.close();
    const auto dropEntry = [&] {
        QFile::remove(entry);
        return std::nullopt;
    };
    // Too short to hold the hash, so it cannot be checked.
    if (all.size() <= kHashBytes)
        return dropEntry();
    const QByteArray body = all.left(all.size() - kHashBytes);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha1) != all.right(kHashBytes))
        return dropEntry(); // half-written or damaged

    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    QString keptPath;
    double w = 0, h = 0;
    qint64 size = 0, modified = 0;
    qint32 photoW = 0, photoH = 0, orientation = 1;
    QByteArray jpeg;
    in >> magic >> version;
    if (magic != kMagic || version != kVersion)
        return dropEntry();
    in >> keptPath >> w >> h >> size >> modified >> photoW >> photoH >> orientation >> jpeg;
    if (in.status() != QDataStream::Ok)
        return dropEntry();
    if (keptPath != path || w != area.width() || h != area.height())
        return std::nullopt; // another picture's entry under the same name: left to its owner
    const std::optional<Stamp> now = stampOf(path);
    if (!now || !(*now == Stamp{size, modified}))
        return std::nullopt; // the picture changed: read again, the entry is replaced then
    TSlidePicture p;
    if (photoW <= 0 || photoH <= 0 || !p.thumbnail.loadFromData(jpeg, "JPG"))
        return dropEntry();
    // Kept as RGB32 whatever format the JPEG decodes to.
    p.thumbnail = p.thumbnail.convertToFormat(QImage::Format_RGB32);
    p.photoWidth = photoW;
    p.photoHeight = photoH;
    p.exifOrientation = orientation;
    // Used now: the last to go when the folder is trimmed.
    ::utimensat(AT_FDCWD, QFile::encodeName(entry).constData(), nullptr, 0);
    return p;
}

bool TThumbnailCache::store(const QString &path, QSizeF area, const Stamp &before, const TSlidePicture &picture)
{
    // A zero limit turns the cache off: nothing is written.
    if (picture.preview || !picture.thumbnailOk() || picture.thumbnail.isNull() || m_limit == 0)
        return false;
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp || !(*stamp == before))
        return false; // changed while it was read: the thumbnail may show either state
    const QByteArray jpeg = jpegOf(picture.thumbnail);
    if (jpeg.isEmpty())
        return false;
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // The field order must match the reads in find; find drops any entry whose version differs
        // from kVersion.
        out << kMagic << kVersion << path << area.width() << area.height() << stamp->size << stamp->modifiedNs
            << qint32(picture.photoWidth) << qint32(picture.photoHeight) << qint32(picture.exifOrientation) << jpeg;
    }
    body += QCryptographicHash::hash(body, QCryptographicHash::Sha1);

    if (!QDir().mkpath(m_folder))
        return false;
    const QString entry = entryPath(path, area);
    // A random 64-bit hex suffix keeps simultaneous writers of the same entry, in this or another
    // process, from sharing a temporary file.
    const QString temp = entry + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate64(), 16) +
                         QStringLiteral(".tmp");
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || !f.flush()) {
        f.close();
        QFile::remove(temp);
        return false;
    }
    f.close();
    // Measured before the rename so the running total can swap the old entry's size for the new
    // one's.
    const qint64 replaced = fileSize(entry);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(entry).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    std::lock_guard lock(m_mutex);
    // The first store in a run counts the folder from disk; later ones adjust the total by the
    // difference.
    if (!m_counted)
        countLocked();
    else
        m_bytes += body.size() - replaced;
    if (m_bytes > m_limit)
        trimLocked();
    return true;
}

qint64 TThumbnailCache::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void TThumbnailCache::countLocked()
{
    m_counted = true;
    m_bytes = 0;
    // Temporary files older than ten minutes are treated as abandoned; younger ones may still be
    // being written.
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &fi : files) {
        if (fi.fileName().endsWith(kSuffix))
            m_bytes += fi.size();
        else if (fi.fileName().endsWith(QStringLiteral(".tmp")) && fi.lastModified().toUTC() < stale)
            QFile::remove(fi.absoluteFilePath()); // left by a program that ended while writing
    }
}

void TThumbnailCache::trimLocked()
{
    QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files);
    // Oldest modification time first; find touches an entry on each use, so this removes the least
    // recently used first.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    qint64 total = 0;
    for (const QFileInfo &fi : files)
        total += fi.size();
    // Integer arithmetic: a limit of 1000005 bytes gives a target of 900000.
    const qint64 target = m_limit / 10 * 9;
    for (const QFileInfo &fi : files) {
        if (total <= target)
            break;
        // A file that cannot be removed stays counted in the total.
        if (QFile::remove(fi.absoluteFilePath()))
            total -= fi.size();
    }
    // The total comes from the folder as it is now, so entries written by other instances are
    // included from here on.
    m_bytes = total;
}
