#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

// Writes real JPEG pictures for the tests: a given stored size, optionally split in two colours
// (the top half `top`, the bottom half `bottom`), an EXIF orientation tag (0: none) and a recorded
// resolution (0: none). Answers the file's path.
QString writeJpeg(const QString &path, int width, int height, int orientation = 0,
                  QColor top = QColor(200, 40, 40), QColor bottom = QColor(40, 40, 200),
                  int dpi = 0);

// A picture that any turn or mirror changes: white, a black letter "F" and four coloured corners
// (red top-left, green top-right, blue bottom-left, yellow bottom-right).
QImage asymmetricPicture(int width, int height);

// Writes `upright` as a JPEG whose pixels are stored the way a camera stores them for the EXIF
// orientation `orientation` (1..8), with that tag: a viewer that honours EXIF shows `upright`. The
// stored pixels are placed by the tag's own definition (where its first row and column lie), not
// by the program's code. `dpi` 0 records no resolution.
QString writeOrientedJpeg(const QString &path, const QImage &upright, int orientation, int dpi = 0);

// Embeds `preview` in the EXIF data of a JPEG file as its thumbnail (IFD1), keeping the rest of
// the block; false when it cannot be written.
bool setExifPreview(const QString &path, const QImage &preview);
// The pixels of a picture file as stored (no EXIF turn).
QImage storedPixels(const QString &path);

// How far two pictures are apart once both are scaled to 16 x 16: the mean absolute difference
// per colour channel, 0 (same) to 255. A turned or mirrored copy of asymmetricPicture is far
// (above 25); a JPEG copy at another size is near (below 15).
double pictureDistance(const QImage &a, const QImage &b);

// JPEG bytes of a w x h picture with the given coding, through libjpeg.
QByteArray jpegBytes(int width, int height, bool arithmetic = false, bool progressive = false);
// A JPEG's bytes with `count` fill bytes (0xFF) put before each of its markers after the first.
QByteArray withFillBytes(const QByteArray &jpeg, int count);
// The bytes of a JPEG up to, not including, its first start-of-scan marker (a header only).
QByteArray headerOnly(const QByteArray &jpeg);
// A short file whose header claims `side` x `side` pixels: a real small JPEG's header with its
// frame size changed, its scan header and a few bytes of data.
QByteArray hugeHeaderJpeg(int side);
