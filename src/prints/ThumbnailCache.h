#pragma once

#include "uSlide.h"

#include <QSizeF>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

// Thumbnails kept on disk so that a folder opened again shows at once, in the user's cache folder
// ($XDG_CACHE_HOME/lumivista/thumbnails). An entry belongs to a picture's path and a tile's image
// area; it records the picture's size in bytes and its modification time (to the nanosecond) and
// is used only while both still match the file, so an edited picture is read again and its entry
// replaced. Only decoded, usable thumbnails are kept (never a preview, never a refusal).
//
// An entry is written whole under a temporary name and renamed over the old one, and it carries a
// checksum of its contents: a half-written or damaged entry is never used, it is removed. When the
// folder grows past its size limit, the entries used longest ago are removed until it is back under
// nine tenths of it. Safe to use from several threads (and several program instances) at once.
class TThumbnailCache
{
public:
    TThumbnailCache(QString folder, qint64 limitBytes);

    // The user's cache folder for thumbnails.
    static QString defaultFolder();
    // The program's one cache in that folder, limited by the settings ("CacheMiniaturasMB" of
    // "Imagens"), made on first use.
    static std::shared_ptr<TThumbnailCache> forUser();

    // What tells one state of a picture file from another: its size and modification time.
    struct Stamp
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &o) const { return size == o.size && modifiedNs == o.modifiedNs; }
    };
    // The file's stamp now; nothing when it is not a readable regular file.
    static std::optional<Stamp> stampOf(const QString &path);

    // The thumbnail kept for `path` in an image area of `area`, when the file has not changed
    // since it was kept.
    std::optional<TSlidePicture> find(const QString &path, QSizeF area) const;
    // Keeps a thumbnail decoded from the file as it was at `before` (its stamp taken before it was
    // read); previews and refused pictures are not kept. False when nothing was written (not kept,
    // the file changed since `before`, no room on the disk).
    bool store(const QString &path, QSizeF area, const Stamp &before, const TSlidePicture &picture);

    const QString &folder() const { return m_folder; }
    qint64 limit() const { return m_limit; }
    // The bytes the entries take, as last counted (every entry is counted on the first store).
    qint64 bytes() const;
    // The entry file of a picture (tests).
    QString entryPath(const QString &path, QSizeF area) const;

private:
    void countLocked();
    void trimLocked();

    QString m_folder;
    qint64 m_limit;
    mutable std::mutex m_mutex;
    bool m_counted = false;
    qint64 m_bytes = 0;
};
