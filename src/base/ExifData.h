#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

// The program's one door to EXIF data (orientation, recorded resolution, copying the block into a
// rendered file). It never lets an exception of the EXIF library through: damaged data reads as
// "no EXIF data".
class ExifData
{
public:
    ExifData();
    ~ExifData();
    ExifData(const ExifData &) = delete;
    ExifData &operator=(const ExifData &) = delete;

    // Reads the EXIF data of a picture file; false (and an empty record) when there is none or it
    // cannot be read.
    bool load(const QString &path);

    // A small picture a file carries in its metadata (the EXIF thumbnail, a camera's own larger
    // preview): its JPEG bytes and the pixel size its own header states. Its pixels are stored the
    // way the main picture's are, so the same orientation tag turns them upright.
    struct EmbeddedPreview
    {
        QSize size;
        QByteArray jpeg;
    };
    // Reads the EXIF data as load() does and, from the same read, answers the file's JPEG previews,
    // smallest first; none when there are none or the metadata cannot be read.
    std::vector<EmbeddedPreview> loadWithPreviews(const QString &path);
    bool isEmpty() const;

    // The orientation tag as stored (no range check), 0 when missing.
    int orientation() const;
    // The recorded horizontal resolution as text ("300", "72"), empty when missing.
    QString resolutionText() const;

    // Changes the record (used by rendering and by tests that make their own pictures).
    void setOrientation(int value);
    void setResolution(int dotsPerInch);
    // Drops the embedded preview picture (IFD1), which shows the pixels the block came with.
    void removeThumbnail();
    // Whether the record holds an embedded preview picture; sets one (JPEG-coded).
    bool hasThumbnail() const;
    bool setThumbnail(const QImage &preview);

    // Writes this record into a picture file, replacing its EXIF data (an empty record clears it).
    bool saveTo(const QString &path) const;

    // Shortcut: the orientation tag of a file, 0 when it has none or it cannot be read.
    static int orientation(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
