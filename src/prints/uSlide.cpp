#include "uSlide.h"

#include "ExifData.h"
#include "ImageProbe.h"
#include "PictureLoader.h"
#include "uStyle.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QFileInfo>
#include <QPainter>
#include <QTransform>
#include <cmath>

long long roundEven(double v)
{
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    return static_cast<long long>(r);
}

std::vector<TTabPlace> layoutSlideTabs(double stripWidth, double stripHeight, int n, int selected)
{
    std::vector<TTabPlace> out;
    if (n <= 0)
        return out;
    const double free = stripWidth - n - 24;
    double b = double(roundEven(free / n));
    b = std::min(b, double(roundEven(free / 2)));
    double x = 2;
    for (int i = 0; i < n; ++i) {
        TTabPlace p;
        p.x = x;
        p.width = b;
        if (i == selected) {
            p.y = 0;
            p.height = stripHeight;
            p.opacity = 1;
        } else {
            p.y = 2;
            p.height = stripHeight - 2;
            p.opacity = 0.5;
        }
        out.push_back(p);
        x += b + 1;
    }
    TTabPlace add;
    add.x = x;
    add.y = 2;
    add.width = 20;
    add.height = 20;
    add.opacity = 0.5;
    out.push_back(add);
    return out;
}

namespace {

QImage turned(const QImage &img, int angle)
{
    if (angle % 360 == 0)
        return img;
    return img.transformed(QTransform().rotate(angle));
}

QImage noImagePicture()
{
    const QString path = resourcePicturePath(QStringLiteral("no_image"));
    QImage img(path);
    if (img.isNull()) {
        img = QImage(64, 64, QImage::Format_RGB32);
        img.fill(Qt::lightGray);
    }
    return img;
}

QByteArray formatFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix.isEmpty())
        return "JPG";
    return suffix.toLatin1();
}

// The picture goes to a temporary name beside the target and is renamed when complete, so a
// failure never leaves a partial print file.
class PartFile
{
public:
    explicit PartFile(const QString &target)
        : m_target(target), m_part(target + QStringLiteral(".part"))
    {
        QFile::remove(m_part);
    }
    ~PartFile()
    {
        if (!m_done)
            QFile::remove(m_part);
    }
    const QString &path() const { return m_part; }
    bool commit()
    {
        QFile::remove(m_target);
        m_done = QFile::rename(m_part, m_target);
        return m_done;
    }

private:
    QString m_target;
    QString m_part;
    bool m_done = false;
};

bool saveImage(const QImage &img, const QString &path, const QString &formatName)
{
    const QByteArray fmt = formatFor(formatName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QImageWriter writer(&file, fmt);
    if (fmt == "JPG")
        writer.setQuality(92);
    // The last buffered bytes reach the disk only at the flush: a full disk may show only there.
    return writer.write(img) && file.flush() && file.error() == QFileDevice::NoError;
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

TSlide::TSlide(const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop)
    : FDPI(PhotoSize.Resolucao()), FEnableCrop(CanCrop)
{
    AddPrintSize(PhotoSize, PhotoPaper);
}

TSlidePicture TSlide::readPicture(const QString &path, QSizeF area, double stroke)
{
    TSlidePicture p;
    QImage whole;
    int32_t w = 0, h = 0;
    if (!getImageSize(path, w, h) || w <= 0 || h <= 0) {
        whole = PictureLoader::decode(path);
        w = whole.width();
        h = whole.height();
    }
    p.photoWidth = w;
    p.photoHeight = h;
    p.orientation = getImageRotation(path);

    QSizeF box = p.orientation == 0
                     ? QSizeF(area.width() - stroke - 2, area.height() - stroke - 8)
                     : QSizeF(area.height() - stroke - 2, area.width() - stroke - 8);
    const QSize storedBox(std::max(1, int(box.width())), std::max(1, int(box.height())));
    QImage thumb;
    if (w > 0 && h > 0) {
        if (whole.isNull())
            whole = PictureLoader::decode(path, QSize(w, h).scaled(storedBox, Qt::KeepAspectRatio));
        if (!whole.isNull())
            thumb = turned(whole.scaled(storedBox, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                           p.orientation);
    }
    if (thumb.isNull()) {
        thumb = noImagePicture().scaled(storedBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.thumbnailOk = false;
    } else {
        p.thumbnailOk = true;
    }
    p.thumbnail = thumb;
    return p;
}

void TSlide::applyPicture(const TSlidePicture &picture)
{
    FPhotoWidth = picture.photoWidth;
    FPhotoHeight = picture.photoHeight;
    FOrientation = picture.orientation;
    FBitmap = picture.thumbnail;
    FSourceSize = QSizeF(FBitmap.width(), FBitmap.height());
    fitCropToSize();
    FLoaded = true;
}

void TSlide::setGeometry(QSizeF thumbnail, int photoWidth, int photoHeight, int orientation)
{
    FSourceSize = thumbnail;
    FPhotoWidth = photoWidth;
    FPhotoHeight = photoHeight;
    FOrientation = orientation;
    fitCropToSize();
    FLoaded = true;
}

bool TSlide::cropAllowedFor(const TTamanhos &size) const
{
    const double v = TPrintSize::pixels(size.Tam_Vert(), size.Resolucao());
    const double h = TPrintSize::pixels(size.Tam_Hor(), size.Resolucao());
    return v < kMaxCropPixels && h < kMaxCropPixels && FEnableCrop;
}

int TSlide::AddPrintSize(const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper)
{
    FPrintSizes.emplace_back(PhotoSize, PhotoPaper, cropAllowedFor(PhotoSize));
    const int index = int(FPrintSizes.size()) - 1;
    setIndex(index);
    return index;
}

bool TSlide::CloseTab(int index)
{
    if (FPrintSizes.size() <= 1 || index < 0 || index >= int(FPrintSizes.size()))
        return false;
    FPrintSizes.erase(FPrintSizes.begin() + index);
    setIndex(std::max(0, index - 1));
    return true;
}

bool TSlide::setIndex(int value)
{
    if (value < 0 || value >= int(FPrintSizes.size()))
        return false;
    FPrintSizeIndex = value;
    return true;
}

void TSlide::fitCropToSize()
{
    TPrintSize &e = SelectedPrintSize();
    if (!e.CanCrop())
        return;
    const double W = FSourceSize.width();
    const double H = FSourceSize.height();
    if (W <= 0 || H <= 0)
        return;
    const int vert = e.PhotoSize().Tam_Vert();
    const int hor = e.PhotoSize().Tam_Hor();
    if (vert <= 0 || hor <= 0)
        return;
    const bool pictureV = H > W;
    const bool printV = hor < vert;
    double c, b;
    if (pictureV == printV) {
        c = hor;
        b = vert;
    } else {
        c = vert;
        b = hor;
    }
    TCropMode mode = FCropMode;
    if (mode == TCropMode::Auto)
        mode = (c / b >= W / H) ? TCropMode::Height : TCropMode::Width;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mode == TCropMode::Width) {
            const float width = float(H * c / b);
            if (W >= double(width)) {
                e.setCropRect(QRectF(float((W - width) / 2), 0, width, float(H)));
                FCropMode = TCropMode::Width;
                return;
            }
            mode = TCropMode::Height;
        } else if (mode == TCropMode::Height) {
            const float height = float(W * b / c);
            if (H >= double(height)) {
                e.setCropRect(QRectF(0, float((H - height) / 2), float(W), height));
                FCropMode = TCropMode::Height;
                return;
            }
            mode = TCropMode::Width;
        } else {
            return;
        }
    }
}

bool TSlide::wheelCrop(int delta)
{
    TPrintSize &e = SelectedPrintSize();
    if (!e.CanCrop() || e.Proporcao() <= 0)
        return false;
    const double W = FSourceSize.width();
    const double H = FSourceSize.height();
    const double step = double(delta) / 120.0;
    const double P = e.Proporcao();
    const QRectF r = e.CropRect();
    const double w = r.width(), h = r.height();
    double nw, nh;
    if (FCropMode == TCropMode::Height) {
        nh = h + step;
        nw = w > h ? P * nh : nh / P;
    } else if (FCropMode == TCropMode::Width) {
        nw = w + step;
        nh = w > h ? nw / P : P * nw;
    } else {
        return false;
    }
    nw = float(nw);
    nh = float(nh);
    if (r.y() + nh <= H && r.x() + nw <= W && nh > 0.1 * H && nw > 0.1 * W) {
        e.setCropRect(QRectF(r.x(), r.y(), nw, nh));
        return true;
    }
    return false;
}

void TSlide::moveCrop(QPointF pointer)
{
    TPrintSize &e = SelectedPrintSize();
    if (!e.CanCrop())
        return;
    const double W = FSourceSize.width();
    const double H = FSourceSize.height();
    QRectF r = e.CropRect();
    double x = r.x() + (pointer.x() - FCropOldPos.x());
    double y = r.y() + (pointer.y() - FCropOldPos.y());
    if (x < 0)
        x = 0;
    else if (x + r.width() > W)
        x = W - r.width();
    if (y < 0)
        y = 0;
    else if (y + r.height() > H)
        y = H - r.height();
    r.moveTo(float(x), float(y));
    e.setCropRect(r);
}

void TSlide::RotateCrop()
{
    TPrintSize &e = SelectedPrintSize();
    if (!e.CanCrop() || e.Proporcao() <= 0)
        return;
    const double W = FSourceSize.width();
    const double H = FSourceSize.height();
    const double P = e.Proporcao();
    const QRectF r = e.CropRect();
    double w = r.width(), h = r.height();
    if (h > W || w > H) {
        if (h > w) {
            w = W;
            h = W / P;
        } else {
            h = H;
            w = H / P;
        }
    } else {
        std::swap(w, h);
    }
    e.setCropRect(QRectF(float((W - w) / 2), float((H - h) / 2), float(w), float(h)));
}

bool TSlide::cropResolutionOk() const
{
    const TPrintSize &e = SelectedPrintSize();
    const float horIn = float(e.PhotoSize().Tam_Hor() / 10.0 / 2.54);
    const float vertIn = float(e.PhotoSize().Tam_Vert() / 10.0 / 2.54);
    const long long a = roundEven(double(FDPI) * double(horIn));
    const long long b = roundEven(double(FDPI) * double(vertIn));
    const long long c = roundEven(double(a) * double(b) * 0.9);
    if (!e.CanCrop())
        return FPhotoWidth >= a && FPhotoHeight >= b;
    const double W = FSourceSize.width();
    const double H = FSourceSize.height();
    if (W <= 0 || H <= 0)
        return false;
    const float rw = float(e.CropRect().width() / W);
    const float rh = float(e.CropRect().height() / H);
    const long long d = roundEven(double(FPhotoWidth) * double(rw));
    const long long ee = roundEven(double(FPhotoHeight) * double(rh));
    return d * ee >= c;
}

namespace {

double roundTo2(double v)
{
    return std::nearbyint(v * 100.0) / 100.0;
}

} // namespace

bool TSlide::cropToFile(int Index, const QString &Filename, bool SmallSizeFitIn) const
{
    try {
        if (Index < 0 || Index >= int(FPrintSizes.size()))
            return false;
        const TPrintSize &e = FPrintSizes.at(size_t(Index));
        const TTamanhos &size = e.PhotoSize();
        PartFile out(Filename);

        if (e.CanCrop()) {
            const double W = FSourceSize.width();
            const double H = FSourceSize.height();
            if (W <= 0 || H <= 0)
                return false;
            ExifData exif;
            exif.load(FFileName);

            // The crop in the upright picture's pixels, and the print's pixel size when the crop
            // is larger than the print. Both follow from the picture's full size.
            struct Plan
            {
                int left = 0, top = 0, width = 0, height = 0;
                long long nw = 0, nh = 0; // 0: written at the crop's own size
            };
            const auto plan = [&](int fullW, int fullH) {
                Plan pl;
                const float sx = float(fullW / W);
                const float sy = float(fullH / H);
                const QRectF cr = e.CropRect();
                const float X = float(cr.x()), Y = float(cr.y());
                const float w = float(cr.width()), h = float(cr.height());
                const double xs = double(X) * double(sx), ys = double(Y) * double(sy);
                int left = int(std::trunc(xs));
                int top = int(std::trunc(ys));
                int right = int(std::trunc(std::trunc(double(w) * double(sx)) + xs));
                int bottom = int(std::trunc(std::trunc(double(h) * double(sy)) + ys));
                left = std::clamp(left, 0, fullW);
                top = std::clamp(top, 0, fullH);
                right = std::clamp(right, left, fullW);
                bottom = std::clamp(bottom, top, fullH);
                pl.left = left;
                pl.top = top;
                pl.width = right - left;
                pl.height = bottom - top;

                const double vertPx = TPrintSize::pixels(size.Tam_Vert(), FDPI);
                const double horPx = TPrintSize::pixels(size.Tam_Hor(), FDPI);
                if (pl.width > roundEven(horPx) && pl.height > roundEven(vertPx)) {
                    const double rw = pl.width, rh = pl.height;
                    long long nh, nw;
                    if (pl.width > pl.height) {
                        nh = (long long)std::trunc(vertPx);
                        nw = (long long)std::trunc(vertPx * rw / rh);
                        while (roundTo2(double(nw) / double(nh)) > roundTo2(rw / rh) && rh >= nh) {
                            ++nh;
                            nw = (long long)std::trunc(rw / rh * double(nh));
                        }
                    } else {
                        nh = (long long)std::trunc(horPx);
                        nw = (long long)std::trunc(horPx / (rh / rw));
                        while (roundTo2(double(nh) / double(nw)) > roundTo2(rh / rw) && rw >= nh) {
                            ++nh;
                            nw = (long long)std::trunc(double(nh) / (rh / rw));
                        }
                    }
                    if (nw > 0 && nh > 0) {
                        pl.nw = nw;
                        pl.nh = nh;
                    }
                }
                return pl;
            };

            const bool sideways = FOrientation == 90 || FOrientation == 270;
            const int fullW = sideways ? FPhotoHeight : FPhotoWidth;
            const int fullH = sideways ? FPhotoWidth : FPhotoHeight;
            QImage R;
            if (fullW > 0 && fullH > 0) {
                // Shrink-on-load: when the print is smaller than the crop, decode only as many
                // pixels as the print needs (JPEG scales 1/8 .. 1), then cut and scale.
                const Plan pl = plan(fullW, fullH);
                if (pl.width <= 0 || pl.height <= 0)
                    return false;
                double need = 1.0;
                if (pl.nw > 0)
                    need = std::max(double(pl.nw) / pl.width, double(pl.nh) / pl.height);
                const QSize atLeast(int(std::ceil(FPhotoWidth * need)), int(std::ceil(FPhotoHeight * need)));
                QImage S = PictureLoader::decode(FFileName, need < 1.0 ? atLeast : QSize());
                if (S.isNull())
                    return false;
                if (FOrientation != 0)
                    S = turned(S, FOrientation);
                const double kx = double(S.width()) / fullW, ky = double(S.height()) / fullH;
                if (std::abs(kx - ky) < 0.01 && kx <= 1.0) {
                    if (kx == 1.0 && ky == 1.0) {
                        R = S.copy(pl.left, pl.top, pl.width, pl.height);
                    } else {
                        const QRect part(int(std::floor(pl.left * kx)), int(std::floor(pl.top * ky)),
                                         std::max(1, int(std::lround(pl.width * kx))),
                                         std::max(1, int(std::lround(pl.height * ky))));
                        R = S.copy(part.intersected(S.rect()));
                    }
                    S = QImage();
                    if (pl.nw > 0)
                        R = R.scaled(int(pl.nw), int(pl.nh), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    else if (R.size() != QSize(pl.width, pl.height))
                        R = QImage(); // the header's size was not the picture's: decode it whole
                }
            }
            if (R.isNull()) {
                QImage S = PictureLoader::decode(FFileName);
                if (S.isNull())
                    return false;
                if (FOrientation != 0)
                    S = turned(S, FOrientation);
                const Plan pl = plan(S.width(), S.height());
                if (pl.width <= 0 || pl.height <= 0)
                    return false;
                R = S.copy(pl.left, pl.top, pl.width, pl.height);
                S = QImage();
                if (pl.nw > 0)
                    R = R.scaled(int(pl.nw), int(pl.nh), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            if (FOrientation != 0)
                R = turned(R, -FOrientation);
            if (!saveImage(R, out.path(), Filename))
                return false;
            exif.saveTo(out.path()); // the EXIF block is a courtesy; its failure is not an error
            return out.commit();
        }

        // Not cropped here: the entry's own resolution.
        const int dpi = size.Resolucao();
        const double vertPx = TPrintSize::pixels(size.Tam_Vert(), dpi);
        const double horPx = TPrintSize::pixels(size.Tam_Hor(), dpi);
        if (size.Descricao().toUpper() == QLatin1String("PERSONALIZADO") || vertPx > kMaxCropPixels
            || horPx > kMaxCropPixels) {
            if (!copyFile(FFileName, out.path()))
                return false;
            return out.commit();
        }

        if (SmallSizeFitIn) {
            QImage S = PictureLoader::decode(FFileName);
            if (S.isNull())
                return false;
            ExifData exif;
            exif.load(FFileName);
            if (FOrientation != 0)
                S = turned(S, FOrientation);
            const int L = std::max(S.width(), S.height());
            const int Sh = std::min(S.width(), S.height());
            const long long PL = roundEven(std::max(vertPx, horPx));
            const long long PS = roundEven(std::min(vertPx, horPx));
            if (L < PL && Sh < PS) {
                if (!copyFile(FFileName, out.path()))
                    return false;
                exif.saveTo(out.path());
                return out.commit();
            }
            const double tw = FSourceSize.width() > 0 ? FSourceSize.width() : S.width();
            const double th = FSourceSize.height() > 0 ? FSourceSize.height() : S.height();
            QSize C;
            if (th >= tw || size.Tam_Vert() >= size.Tam_Hor())
                C = QSize(int(roundEven(vertPx)), int(roundEven(horPx)));
            else
                C = QSize(int(roundEven(horPx)), int(roundEven(vertPx)));
            QImage canvas(C, QImage::Format_RGB32);
            canvas.fill(Qt::white);
            QImage fitted;
            QPoint at;
            if (roundEven(double(S.height()) * C.width() / S.width()) > C.height()) {
                fitted = S.scaled(int(roundEven(double(S.width()) * C.height() / S.height())),
                                  C.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                at = QPoint(int(roundEven((C.width() - fitted.width()) / 2.0)), 0);
            } else {
                fitted = S.scaled(C.width(), int(roundEven(double(S.height()) * C.width() / S.width())),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                at = QPoint(0, int(roundEven((C.height() - fitted.height()) / 2.0)));
            }
            {
                QPainter p(&canvas);
                p.drawImage(at, fitted);
            }
            if (!saveImage(canvas, out.path(), Filename))
                return false;
            // The pixels are upright now: the copied record must not turn them again.
            if (!exif.isEmpty())
                exif.setOrientation(1);
            exif.saveTo(out.path());
            return out.commit();
        }

        // The minilab cuts at the laboratory: the picture upright, scaled down only as far as it
        // still covers the print at the resolution, without EXIF data.
        QImage S = PictureLoader::decode(FFileName);
        if (S.isNull())
            return false;
        ExifData empty;
        if (FOrientation != 0)
            S = turned(S, FOrientation);
        const long long rh = roundEven(horPx), rv = roundEven(vertPx);
        double f = 0;
        if (S.width() > S.height()) {
            if (S.width() > rh && S.height() > rv)
                f = std::max(horPx / S.width(), vertPx / S.height());
        } else if (S.width() > rv && S.height() > rh) {
            f = std::max(vertPx / S.width(), horPx / S.height());
        }
        if (f > 0 && f < 1)
            S = S.scaled(int(roundEven(S.width() * f)), int(roundEven(S.height() * f)),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!saveImage(S, out.path(), Filename))
            return false;
        if (!empty.saveTo(out.path()))
            return false;
        return out.commit();
    } catch (...) {
        return false;
    }
}
