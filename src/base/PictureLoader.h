#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decoding pictures for the screen and for rendering, and telling why a picture cannot be used.
// JPEG files are decoded through libjpeg at the smallest of its scales (1/8 .. 1) that still covers
// the size asked for, so a 24-megapixel photo never has to be decoded whole to show a 300-pixel
// thumbnail; other formats go through Qt's readers. Before any pixel buffer is made the decode is
// bounded: a JPEG whose data is too short for the size its header states is refused at once, and
// a decode that would need more memory than memoryLimit() is refused. A JPEG that libjpeg finds
// truncated or corrupt (premature end of data, no scan, bad entropy codes) is refused as damaged,
// never shown or printed half grey. Safe to call from worker threads; never raises.
namespace PictureLoader {

// Why a picture cannot be used.
enum class Problem {
    None,
    Missing,     // no such file
    Unreadable,  // the file cannot be opened or read
    Empty,       // zero bytes
    NotAPicture, // no format the program reads
    Damaged,     // truncated or corrupt picture data
    TooLarge,    // its decode would pass the memory limit
};

// What the customer is told, in Portuguese; empty for Problem::None.
QString problemText(Problem problem);

struct Picture
{
    QImage image; // null unless problem is None
    Problem problem = Problem::None;
    bool ok() const { return problem == Problem::None && !image.isNull(); }
};

// The most one decode may take, in bytes: the decoded pixels and the decoder's own buffers (a
// progressive JPEG keeps every coefficient of the whole picture). Read from the settings
// ("MemoriaMaximaMB" of "Imagens") where the program starts and where a browser is filled.
qint64 memoryLimit();
void setMemoryLimit(qint64 bytes);

// What decoding at least `atLeast` (empty: full size) would take, from the file's header alone;
// 0 when the header cannot be read.
qint64 decodeCost(const QString &path, QSize atLeast = QSize());

// Decodes the picture so that it is at least `atLeast` in both directions where the file allows
// (an empty size means full size). The image is as stored in the file: no EXIF turn.
Picture load(const QString &path, QSize atLeast = QSize());
// The same, answering only the image (null on any problem).
QImage decode(const QString &path, QSize atLeast = QSize());

// A thumbnail that fits inside `box`, turned upright by the file's EXIF orientation (all eight
// values, mirrors included: Orientation.h), smoothly scaled, aspect ratio kept.
Picture loadUprightThumbnail(const QString &path, QSize box);
QImage uprightThumbnail(const QString &path, QSize box);

} // namespace PictureLoader
