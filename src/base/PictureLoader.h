#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decoding pictures for the screen and for rendering. JPEG files are decoded through libjpeg-turbo
// at the smallest of its built-in scales (1/8 .. 1) that still covers the size asked for, so a
// 24-megapixel photo never has to be decoded whole to show a 300-pixel thumbnail; other formats go
// through Qt's readers. Safe to call from worker threads. A file that cannot be decoded gives a
// null image, never an exception.
namespace PictureLoader {

// Decodes the picture so that it is at least `atLeast` in both directions where the file allows
// (an empty size means full size). The image is as stored in the file: no EXIF turn.
QImage decode(const QString &path, QSize atLeast = QSize());

// A thumbnail that fits inside `box`, turned upright by the EXIF orientation of the file
// (getImageRotation), smoothly scaled, aspect ratio kept.
QImage uprightThumbnail(const QString &path, QSize box);

} // namespace PictureLoader
