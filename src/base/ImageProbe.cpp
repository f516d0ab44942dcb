#include "ImageProbe.h"

#include "ExifData.h"
#include "Orientation.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace {

// Reads fixed-size blocks; a short read is reported as a failure of the whole probe.
class HeaderReader
{
public:
    explicit HeaderReader(const QString &path) : m_file(path) {}

    bool open()
    {
        if (QFileInfo(m_file.fileName()).isDir())
            return false;
        return m_file.open(QIODevice::ReadOnly);
    }

    bool read(void *buf, qint64 n) { return m_file.read(static_cast<char *>(buf), n) == n; }

    bool readByte(uint8_t &b) { return read(&b, 1); }

    bool readBE16(uint16_t &v)
    {
        uint8_t b[2];
        if (!read(b, 2))
            return false;
        v = static_cast<uint16_t>(b[0] << 8 | b[1]);
        return true;
    }

    bool skip(qint64 n) { return m_file.seek(m_file.pos() + n); }

private:
    QFile m_file;
};

int32_t le32(const uint8_t *p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                | uint32_t(p[3]) << 24);
}

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int32_t be32(const uint8_t *p)
{
    return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8
                                | uint32_t(p[3]));
}

// The largest side libjpeg decodes, and the largest a PNG header may state.
constexpr int32_t kJpegMaxSide = 65500;
constexpr int64_t kPngMaxSide = 0x7FFFFFFF;

bool readBmp(HeaderReader &r, int32_t &w, int32_t &h)
{
    uint8_t fileHeader[14];
    uint8_t info[40];
    if (!r.read(fileHeader, sizeof fileHeader) || !r.read(info, sizeof info))
        return false;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    const int32_t headerSize = le32(info);
    int64_t width = 0, height = 0;
    uint16_t bits = 0;
    if (headerSize == 40 || headerSize == 240) {
        width = le32(info + 4);
        height = le32(info + 8);
        bits = le16(info + 14);
    } else if (headerSize == 12) {
        width = le16(info + 4);
        height = le16(info + 6);
        bits = le16(info + 10);
    } else {
        return false;
    }
    // A negative height marks rows stored top-down; the picture is as high as its magnitude.
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || height > INT32_MAX)
        return false;
    switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        w = int32_t(width);
        h = int32_t(height);
        return true;
    default:
        return false;
    }
}

bool readGif(HeaderReader &r, int32_t &w, int32_t &h)
{
    uint8_t b[16];
    if (!r.read(b, sizeof b))
        return false;
    const QByteArray sig = QByteArray(reinterpret_cast<const char *>(b), 6).toUpper();
    if (sig != "GIF87A" && sig != "GIF89A")
        return false;
    const int32_t width = le16(b + 6), height = le16(b + 8);
    if (width == 0 || height == 0)
        return false;
    w = width;
    h = height;
    return true;
}

bool readPng(HeaderReader &r, int32_t &w, int32_t &h)
{
    static const uint8_t kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    uint8_t b[44];
    if (!r.read(b, sizeof b))
        return false;
    if (memcmp(b, kSig, 8) != 0 || memcmp(b + 12, "IHDR", 4) != 0)
        return false;
    // Read unsigned: a side of 2^31 or more is no PNG at all, not a negative number.
    const int64_t width = uint32_t(be32(b + 16)), height = uint32_t(be32(b + 20));
    if (width <= 0 || height <= 0 || width > kPngMaxSide || height > kPngMaxSide)
        return false;
    w = int32_t(width);
    h = int32_t(height);
    return true;
}

// The next marker code, as libjpeg looks for it: bytes up to a 0xFF are passed over, then any
// run of 0xFF fill bytes; "0xFF 0x00" is no marker and is passed over too. A file that runs out,
// or more than 64 KiB of such bytes in a row, gives false.
bool nextMarker(HeaderReader &r, uint8_t &marker)
{
    constexpr int kMaxSkipped = 65536;
    uint8_t c = 0;
    for (int skipped = 0; skipped <= kMaxSkipped; ++skipped) {
        if (!r.readByte(c))
            return false;
        if (c != 0xFF)
            continue;
        do {
            if (!r.readByte(c))
                return false;
        } while (c == 0xFF && ++skipped <= kMaxSkipped);
        if (c != 0x00 && c != 0xFF) {
            marker = c;
            return true;
        }
    }
    return false;
}

bool readJpeg(HeaderReader &r, int32_t &w, int32_t &h)
{
    uint8_t soi[2];
    if (!r.read(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;
    for (;;) {
        uint8_t marker = 0;
        if (!nextMarker(r, marker))
            return false;
        switch (marker) {
        case 0xC0: case 0xC1: case 0xC2: // Huffman: baseline, extended, progressive
        case 0xC9: case 0xCA: {          // arithmetic: sequential, progressive
            uint8_t sof[8];
            if (!r.read(sof, sizeof sof))
                return false;
            const int length = sof[0] << 8 | sof[1];
            const int components = sof[7];
            if (components < 1 || length != 8 + 3 * components)
                return false;
            for (int i = 0; i < components; ++i) {
                uint8_t comp[3];
                if (!r.read(comp, 3))
                    return false;
            }
            const int32_t height = sof[3] << 8 | sof[4];
            const int32_t width = sof[5] << 8 | sof[6];
            if (width <= 0 || height <= 0 || width > kJpegMaxSide || height > kJpegMaxSide)
                return false;
            w = width;
            h = height;
            return true;
        }
        case 0xC3: case 0xC5: case 0xC6: case 0xC7: // lossless and hierarchical frames: libjpeg
        case 0xCB: case 0xCD: case 0xCE: case 0xCF: // decodes none of them
        case 0xD8:                                  // a second start of image
        case 0xD9: case 0xDA:                       // the end, or a scan before any frame
            return false;
        case 0x01: case 0xD0: case 0xD1: case 0xD2: case 0xD3:
        case 0xD4: case 0xD5: case 0xD6: case 0xD7: // markers without a segment
            break;
        default: {
            uint16_t len = 0;
            if (!r.readBE16(len) || len < 2)
                return false;
            if (len > 2 && !r.skip(len - 2))
                return false;
        }
        }
    }
}

} // namespace

bool getImageSize(const QString &path, int32_t &width, int32_t &height)
{
    width = 0;
    height = 0;
    const QString ext = QFileInfo(path).suffix().toUpper();
    bool (*reader)(HeaderReader &, int32_t &, int32_t &) = nullptr;
    if (ext == QLatin1String("BMP"))
        reader = readBmp;
    else if (ext == QLatin1String("GIF"))
        reader = readGif;
    else if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        reader = readJpeg;
    else if (ext == QLatin1String("PNG"))
        reader = readPng;
    if (!reader)
        return false;

    HeaderReader r(path);
    if (!r.open())
        return false;
    int32_t w = 0, h = 0;
    if (!reader(r, w, h))
        return false;
    width = w;
    height = h;
    return true;
}

int getImageOrientation(const QString &path)
{
    return Orientation::normalized(ExifData::orientation(path));
}

int getImageRotation(const QString &path)
{
    switch (ExifData::orientation(path)) {
    case 3:
        return 180;
    case 5:
    case 8:
        return 270;
    case 6:
    case 7:
        return 90;
    default:
        return 0;
    }
}
