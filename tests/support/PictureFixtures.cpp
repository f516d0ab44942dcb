/*
 * Builds JPEG inputs for picture tests in four ways: pictures drawn with QPainter and saved by Qt,
 * EXIF tags written into the saved file through ExifData, raw libjpeg output with a chosen coding,
 * and byte-level edits of a JPEG's header segments. headerMarkers walks the segment chain once,
 * and withFillBytes, headerOnly and hugeHeaderJpeg splice or patch at the offsets it answers.
 * writeOrientedJpeg lays out stored pixels with uprightPlace, and storedPixels with
 * pictureDistance lets a test compare what a reader shows against the upright source.
 */
#include "PictureFixtures.h"

#include "ExifData.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

QString writeJpeg(const QString &path, int width, int height, int orientation, QColor top,
                  QColor bottom, int dpi)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(bottom);
    {
        QPainter p(&img);
        p.fillRect(0, 0, width, height / 2, top);
    }
    // The picture is saved before ExifData opens the file, because ExifData writes its block into
    // the file already on disk.
    img.save(path, "JPG", 90);
    // With both orientation and dpi at 0, ExifData is never touched and the file stays exactly as
    // Qt wrote it.
    if (orientation != 0 || dpi != 0) {
        ExifData exif;
        if (orientation != 0)
            exif.setOrientation(orientation);
        if (dpi != 0)
            exif.setResolution(dpi);
        exif.saveTo(path);
    }
    return path;
}

QImage asymmetricPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Each corner block is a quarter of each side: for 400 x 300, cw = 100 and ch = 75.
    const int cw = width / 4, ch = height / 4;
    p.fillRect(0, 0, cw, ch, QColor(220, 30, 30));
    p.fillRect(width - cw, 0, cw, ch, QColor(30, 180, 30));
    p.fillRect(0, height - ch, cw, ch, QColor(30, 30, 220));
    p.fillRect(width - cw, height - ch, cw, ch, QColor(230, 210, 20));
    // The letter F: a stem and two arms to the right.
    const int x = width * 3 / 8, y = height / 4, stem = std::max(1, width / 16);
    // For 160 x 160: x = 60, y = 40, stem = 10, the stem is 80 tall, the top arm is 40 wide, and
    // the middle arm starts 32 lower and is 26 wide; std::max keeps every stroke at least one
    // pixel on tiny pictures.
    p.fillRect(x, y, stem, height / 2, Qt::black);
    p.fillRect(x, y, width / 4, std::max(1, height / 12), Qt::black);
    p.fillRect(x, y + height / 5, width / 6, std::max(1, height / 12), Qt::black);
    return img;
}

namespace {

// Where the stored pixel at (column c, row r) shows in the upright picture of width W and height
// H, as the EXIF tag defines it by the visual place of the stored 0th row and 0th column.
QPoint uprightPlace(int tag, int c, int r, int W, int H)
{
    // Example, tag 6 with W = 4, H = 3 (stored picture 3 wide, 4 tall): stored (0,0) lands at
    // (3,0), the upright top-right corner. Any tag outside 2..8 maps each pixel to itself.
    switch (tag) {
    case 2: return {W - 1 - c, r};         // 0th row top, 0th column right
    case 3: return {W - 1 - c, H - 1 - r}; // bottom, right
    case 4: return {c, H - 1 - r};         // bottom, left
    case 5: return {r, c};                 // 0th row left, 0th column top
    case 6: return {W - 1 - r, c};         // right, top
    case 7: return {W - 1 - r, H - 1 - c}; // right, bottom
    case 8: return {r, H - 1 - c};         // left, bottom
    default: return {c, r};
    }
}

} // namespace

QString writeOrientedJpeg(const QString &path, const QImage &upright, int orientation, int dpi)
{
    const int W = upright.width(), H = upright.height();
    // Tags 5 to 8 transpose, so the stored width is the upright height: a 400 x 300 upright with
    // tag 6 is stored 300 x 400.
    const bool swapped = orientation >= 5 && orientation <= 8;
    QImage stored(swapped ? H : W, swapped ? W : H, QImage::Format_RGB32);
    // The loop runs over stored pixels and reads each colour from its upright place, so only the
    // forward direction of the tag's definition is needed.
    for (int r = 0; r < stored.height(); ++r)
        for (int c = 0; c < stored.width(); ++c)
            stored.setPixel(c, r, upright.pixel(uprightPlace(orientation, c, r, W, H)));
    QDir().mkpath(QFileInfo(path).absolutePath());
    stored.save(path, "JPG", 92);
    // Unlike writeJpeg, the tag is always written, even when orientation is 1.
    ExifData exif;
    exif.setOrientation(orientation);
    if (dpi)
        exif.setResolution(dpi);
    exif.saveTo(path);
    return path;
}

bool setExifPreview(const QString &path, const QImage &preview)
{
    ExifData exif;
    exif.load(path);
    // && short-circuits: when setThumbnail fails, saveTo is never called and the file is left as
    // it was.
    return exif.setThumbnail(preview) && exif.saveTo(path);
}

QImage storedPixels(const QString &path)
{
    QImageReader r(path);
    // Without this, QImageReader would apply the EXIF turn and answer the upright picture instead
    // of the stored pixels.
    r.setAutoTransform(false);
    return r.read();
}

double pictureDistance(const QImage &a, const QImage &b)
{
    // A picture that did not load counts as the farthest possible.
    if (a.isNull() || b.isNull())
        return 255;
    // Smooth scaling to 16 x 16 averages away JPEG noise and size differences. IgnoreAspectRatio
    // lets pictures of different proportions be compared cell by cell.
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // The sum is divided by 768 channel values: if one channel is off by 255 in every cell, the
    // result is 85.
    return sum / (16 * 16 * 3);
}

QByteArray jpegBytes(int width, int height, bool arithmetic, bool progressive)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buf and updates size as compression runs, so both are valid only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // libjpeg requires in_color_space to be set before jpeg_set_defaults, and jpeg_set_defaults
    // resets arith_code, so arith_code is set afterwards.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const QImage src = asymmetricPicture(width, height);
    std::vector<unsigned char> row(size_t(width) * 3);
    // jpeg_write_scanlines advances next_scanline, so each pass converts the source row at that
    // index to packed RGB.
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = src.pixel(x, int(c.next_scanline));
            row[size_t(x) * 3] = uchar(qRed(p));
            row[size_t(x) * 3 + 1] = uchar(qGreen(p));
            row[size_t(x) * 3 + 2] = uchar(qBlue(p));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out before free releases the libjpeg buffer.
    QByteArray out(reinterpret_cast<const char *>(buf), qsizetype(size));
    free(buf);
    jpeg_destroy_compress(&c);
    return out;
}

namespace {

// The offsets of the markers of a JPEG's header segments (SOI excluded) up to its first scan.
std::vector<qsizetype> headerMarkers(const QByteArray &jpeg)
{
    std::vector<qsizetype> at;
    // The walk starts at 2 to step over SOI. It stops at any byte other than 0xFF, so a file that
    // already has fill bytes or a bad length ends it early. The length field counts itself but not
    // the marker, hence the + 2: an APP0 segment at 2 with length 16 leads to the next marker at
    // 20.
    qsizetype i = 2;
    while (i + 3 < jpeg.size() && uchar(jpeg[i]) == 0xFF) {
        at.push_back(i);
        const uchar marker = uchar(jpeg[i + 1]);
        // The SOS offset is recorded before the break, so when the walk reaches the scan it is the
        // last entry.
        if (marker == 0xDA)
            break;
        i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
    }
    return at;
}

} // namespace

QByteArray withFillBytes(const QByteArray &jpeg, int count)
{
    QByteArray out = jpeg;
    const auto at = headerMarkers(jpeg);
    // Offsets are inserted from the last to the first, so each insertion leaves the earlier
    // offsets where they were.
    for (auto it = at.rbegin(); it != at.rend(); ++it)
        out.insert(*it, QByteArray(count, char(0xFF)));
    return out;
}

QByteArray headerOnly(const QByteArray &jpeg)
{
    const auto at = headerMarkers(jpeg);
    // An empty list means no segment was found, and the input comes back whole.
    return at.empty() ? jpeg : jpeg.left(at.back());
}

QByteArray hugeHeaderJpeg(int side)
{
    QByteArray j = jpegBytes(16, 16);
    const auto at = headerMarkers(j);
    for (qsizetype m : at) {
        // In an SOF0 segment, the two-byte length and one precision byte come first. Height is at
        // m+5..6 and width at m+7..8, both big-endian: side 40000 is written as 0x9C 0x40 to each.
        if (uchar(j[m + 1]) == 0xC0) {
            j[m + 5] = char(side >> 8);
            j[m + 6] = char(side & 0xFF);
            j[m + 7] = char(side >> 8);
            j[m + 8] = char(side & 0xFF);
        }
    }
    const qsizetype sos = at.back();
    const int sosLength = uchar(j[sos + 2]) << 8 | uchar(j[sos + 3]);
    // Keeps the whole SOS segment (marker, then length bytes counted in sosLength) plus 4 bytes of
    // scan data.
    return j.left(sos + 2 + sosLength + 4);
}
