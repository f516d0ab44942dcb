/*
 * Wraps exiv2 to read and change a picture file's Exif metadata: orientation, resolution and the
 * embedded thumbnail, plus JPEG previews. load or loadWithPreviews fills the private Exif map from
 * a file; the getters read that map, the setters change it, and saveTo writes it into a file. Each
 * exiv2 exception is caught inside the method that meets it and turned into an empty, zero or
 * false result, so callers only see return values. A static object mutes exiv2's log and sets up
 * the XMP parser before any of this runs.
 */
#include "ExifData.h"

#include <QBuffer>
#include <QFile>

// exiv2 0.27 still uses std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

struct QuietLog
{
    QuietLog()
    {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP parser's set-up is not thread-safe; do it once before any worker reads a file.
        Exiv2::XmpParser::initialize();
    }
};
// Built during static initialisation, before main and before any thread reads a file.
const QuietLog g_quiet;

std::string localPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

struct ExifData::Impl
{
    Exiv2::ExifData data;
};

ExifData::ExifData() : d(std::make_unique<Impl>()) {}
ExifData::~ExifData() = default;

// The file opened and its metadata read (null when it cannot be opened); raises as exiv2 does.
static Exiv2::Image::AutoPtr readImage(const QString &path)
{
    auto image = Exiv2::ImageFactory::open(localPath(path), false);
    if (image.get())
        image->readMetadata();
    return image;
}

bool ExifData::load(const QString &path)
{
    // Cleared first, so a file that cannot be opened or read leaves the object empty.
    d->data.clear();
    try {
        auto image = readImage(path);
        if (!image.get())
            return false;
        d->data = image->exifData();
        // A readable file without Exif entries also answers false.
        return !d->data.empty();
    } catch (...) {
        d->data.clear();
        return false;
    }
}

std::vector<ExifData::EmbeddedPreview> ExifData::loadWithPreviews(const QString &path)
{
    d->data.clear();
    std::vector<EmbeddedPreview> out;
    try {
        auto image = readImage(path);
        if (!image.get())
            return out;
        d->data = image->exifData();
        Exiv2::PreviewManager previews(*image);
        for (const Exiv2::PreviewProperties &p : previews.getPreviewProperties()) {
            // Only JPEG previews with non-zero sides no larger than 65535 are kept, which keeps
            // the casts to int and the QSize valid.
            if (p.mimeType_ != "image/jpeg" || p.width_ == 0 || p.height_ == 0 || p.width_ > 65535 || p.height_ > 65535)
                continue;
            const Exiv2::PreviewImage preview = previews.getPreviewImage(p);
            if (preview.size() == 0)
                continue;
            out.push_back({QSize(int(preview.width()), int(preview.height())),
                           QByteArray(reinterpret_cast<const char *>(preview.pData()), int(preview.size()))});
        }
    } catch (...) {
        // Any exiv2 error discards every preview collected so far; the Exif map read earlier may
        // stay filled.
        out.clear();
    }
    return out;
}

bool ExifData::isEmpty() const
{
    return d->data.empty();
}

int ExifData::orientation() const
{
    try {
        auto it = d->data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // A missing or empty entry answers 0.
        if (it == d->data.end() || it->count() == 0)
            return 0;
        return static_cast<int>(it->toLong());
    } catch (...) {
        return 0;
    }
}

QString ExifData::resolutionText() const
{
    try {
        auto it = d->data.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        if (it == d->data.end() || it->count() == 0)
            return {};
        const Exiv2::Rational r = it->toRational();
        // A zero denominator would divide by zero, so it answers an empty text.
        if (r.second == 0)
            return {};
        const double v = static_cast<double>(r.first) / r.second;
        // Ten significant digits with 'g': 300/1 gives "300" and 145/2 gives "72.5".
        return QString::number(v, 'g', 10);
    } catch (...) {
        return {};
    }
}

void ExifData::setOrientation(int value)
{
    d->data["Exif.Image.Orientation"] = static_cast<uint16_t>(value);
}

void ExifData::setResolution(int dotsPerInch)
{
    d->data["Exif.Image.XResolution"] = Exiv2::Rational(dotsPerInch, 1);
    d->data["Exif.Image.YResolution"] = Exiv2::Rational(dotsPerInch, 1);
    // Resolution unit 2 means inches in the Exif standard, so the rationals are dots per inch.
    d->data["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);
}

void ExifData::removeThumbnail()
{
    try {
        Exiv2::ExifThumb(d->data).erase();
    } catch (...) {
    }
}

bool ExifData::hasThumbnail() const
{
    try {
        return Exiv2::ExifThumbC(d->data).copy().size_ > 0;
    } catch (...) {
        return false;
    }
}

bool ExifData::setThumbnail(const QImage &preview)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The preview is re-encoded as JPEG in memory; a failed encoding answers false without
    // touching the map.
    if (!buffer.open(QIODevice::WriteOnly) || !preview.save(&buffer, "JPG"))
        return false;
    try {
        Exiv2::ExifThumb(d->data).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                                  long(jpeg.size()));
        return true;
    } catch (...) {
        return false;
    }
}

bool ExifData::saveTo(const QString &path) const
{
    try {
        // The file's existing metadata is read before the Exif map replaces only the Exif part, so
        // its other metadata is written back along with it.
        auto image = Exiv2::ImageFactory::open(localPath(path), false);
        if (!image.get())
            return false;
        image->readMetadata();
        image->setExifData(d->data);
        image->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

// One call for callers that need only the orientation: 0 when the file cannot be read or has no
// Exif.
int ExifData::orientation(const QString &path)
{
    ExifData e;
    if (!e.load(path))
        return 0;
    return e.orientation();
}

#pragma GCC diagnostic pop
