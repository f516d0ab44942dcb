/*
 * Implements TSlide, one picture of the digital-print browser with its print sizes, together with
 * the geometry behind it. readPicture and readPreview build a TSlidePicture (thumbnail, stored
 * pixel size, EXIF orientation, problem) without touching a slide. applyPicture or setGeometry
 * then take that in, rescaling or fitting the crop rectangle of each print size. The crop gestures
 * and cropResolutionOk work in the coordinates of the upright thumbnail, FSourceSize. cropToFile
 * maps the crop onto the full picture's pixels and writes one print file through a .part file;
 * layoutSlideTabs places the size tabs of a slide's strip.
 */
#include "uSlide.h"

#include "ExifData.h"
#include "ImageProbe.h"
#include "Orientation.h"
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
    // For example, 2.5 rounds to 2 and 3.5 to 4, rather than both rounding up.
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    return static_cast<long long>(r);
}

std::vector<TTabPlace> layoutSlideTabs(double stripWidth, double stripHeight, int n, int selected)
{
    std::vector<TTabPlace> out;
    if (n <= 0)
        return out;
    // Every size tab gets the same width b: the strip less one pixel per tab and less 24, divided
    // by n, but never more than half of that free width. Example: width 300 with n = 3 gives free
    // 273 and b = 91, so the tabs sit at x 2, 94 and 186 and the add entry at 278; with n = 1, b =
    // min(275, 138) = 138.
    const double free = stripWidth - n - 24;
    double b = double(roundEven(free / n));
    b = std::min(b, double(roundEven(free / 2)));
    double x = 2;
    for (int i = 0; i < n; ++i) {
        TTabPlace p;
        p.x = x;
        p.width = b;
        // The selected tab is full height and opaque; the others start 2 pixels lower at half
        // opacity.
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
    // The 20x20 add entry follows the last tab, so the result holds n + 1 places; n <= 0 returns
    // none, not even the add entry.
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

// The box a stored picture's thumbnail is fitted to for an image area (readPicture).
QSize storedBox(QSizeF area, double stroke, int orientation)
{
    // The margins are stroke + 2 across and stroke + 8 down, at least 1 pixel each. For an
    // orientation that swaps sides the box is transposed, because the thumbnail is scaled in
    // stored orientation and turned upright afterwards. Example: area 200x150 with stroke 2 gives
    // 196x140, or 140x196 when the sides swap.
    QSize box(std::max(1, int(area.width() - stroke - 2)), std::max(1, int(area.height() - stroke - 8)));
    if (::Orientation::swapsSides(orientation))
        box.transpose();
    return box;
}

QSize storedThumbnailSize(QSize stored, QSize box)
{
    // Fits the box while keeping the proportions, never below 1x1: a 4000x3000 picture in a
    // 196x140 box gives 186x140.
    return stored.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Whether a preview of `preview` pixels shows a picture of `stored` pixels whole: the same
// proportions, apart from rounding each side of the preview to a whole pixel.
bool previewMatches(QSize preview, QSize stored)
{
    if (preview.isEmpty() || stored.isEmpty())
        return false;
    // Equal proportions make the cross product zero. Example: 160x120 against 4000x3000 gives
    // 480000 - 480000 = 0, while 160x107 gives 52000, far above the bound of 7000.
    const qint64 cross = qint64(preview.width()) * stored.height() - qint64(preview.height()) * stored.width();
    return std::abs(cross) <= qint64(stored.width()) + stored.height();
}

QImage noImagePicture()
{
    const QString path = resourcePicturePath(QStringLiteral("no_image"));
    QImage img(path);
    // A missing resource still yields a 64x64 grey picture, so this never returns a null image.
    if (img.isNull()) {
        img = QImage(64, 64, QImage::Format_RGB32);
        img.fill(Qt::lightGray);
    }
    return img;
}

QByteArray formatFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // jpg, jpeg or no suffix at all map to JPG; any other suffix goes to QImageWriter as it is, in
    // lower case.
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
        // A .part file left over from an earlier run is removed first.
        QFile::remove(m_part);
    }
    ~PartFile()
    {
        // Without a successful commit the partial file is removed on every exit path, including
        // the unwinding into cropToFile's catch-all.
        if (!m_done)
            QFile::remove(m_part);
    }
    const QString &path() const { return m_part; }
    bool commit()
    {
        // The target is removed first because QFile::rename does not overwrite an existing file.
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
    // Quality 92 applies only to JPG; other formats keep the writer's default.
    if (fmt == "JPG")
        writer.setQuality(92);
    // The last buffered bytes reach the disk only at the flush: a full disk may show only there.
    return writer.write(img) && file.flush() && file.error() == QFileDevice::NoError;
}

bool copyFile(const QString &from, const QString &to)
{
    // QFile::copy also refuses to overwrite an existing target, hence the removal.
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

// The resolution comes from the first size only: AddPrintSize leaves FDPI as it is. CanCrop is
// only a permission, and each entry's own CanCrop also depends on cropAllowedFor.
TSlide::TSlide(const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop)
    : FDPI(PhotoSize.Resolucao()), FEnableCrop(CanCrop)
{
    AddPrintSize(PhotoSize, PhotoPaper);
}

TSlidePicture TSlide::readPicture(const QString &path, QSizeF area, double stroke)
{
    TSlidePicture p;
    int32_t w = 0, h = 0;
    PictureLoader::Picture whole;
    if (!getImageSize(path, w, h)) {
        // The header says nothing the probe knows: the whole picture tells (within the memory
        // limit), or tells why it cannot be used.
        whole = PictureLoader::load(path);
        w = whole.image.width();
        h = whole.image.height();
    }
    // Without a header size these are the decoded sides, which are 0 when the decode failed.
    p.photoWidth = w;
    p.photoHeight = h;
    p.exifOrientation = getImageOrientation(path);

    const QSize storedBox = ::storedBox(area, stroke, p.exifOrientation);
    QImage thumb;
    if (w > 0 && h > 0) {
        // The thumbnail's size comes from the picture's own size, not from the decoded one (a
        // reduced-scale decode rounds its sides up), so a preview shown before it has the same.
        const QSize thumbSize = storedThumbnailSize(QSize(w, h), storedBox);
        // The picture is decoded here only if the fallback above did not already decode it or
        // report a problem; the loader is asked for the thumbnail size.
        if (whole.image.isNull() && whole.problem == PictureLoader::Problem::None)
            whole = PictureLoader::load(path, thumbSize);
        p.problem = whole.problem;
        // Scaled to the exact thumbnail size in stored orientation, then turned upright.
        if (whole.ok())
            thumb = ::Orientation::toUpright(
                whole.image.scaled(thumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                p.exifOrientation);
    } else {
        // Sides of zero without a reported problem count as a damaged picture.
        p.problem = whole.problem != PictureLoader::Problem::None ? whole.problem
                                                                  : PictureLoader::Problem::Damaged;
    }
    // Every failure ends with the placeholder scaled into the upright box. The problem is forced
    // to Damaged if none was given, so a placeholder is never taken for a usable picture.
    if (thumb.isNull()) {
        if (p.problem == PictureLoader::Problem::None)
            p.problem = PictureLoader::Problem::Damaged;
        const QSize uprightBox = ::Orientation::swapsSides(p.exifOrientation) ? storedBox.transposed() : storedBox;
        thumb = noImagePicture().scaled(uprightBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    p.thumbnail = thumb;
    return p;
}

// Gives the upright thumbnail size that readPicture would produce, without decoding anything; an
// empty stored size gives an empty result.
QSize TSlide::thumbnailSizeFor(QSize stored, int orientation, QSizeF area, double stroke)
{
    if (stored.isEmpty())
        return {};
    return ::Orientation::upright(storedThumbnailSize(stored, ::storedBox(area, stroke, orientation)), orientation);
}

std::optional<TSlidePicture> TSlide::readPreview(const QString &path, QSizeF area, double stroke)
{
    int32_t w = 0, h = 0;
    // nullopt whenever the header has no size, no embedded preview qualifies, or the chosen one
    // fails to decode to its listed size.
    if (!getImageSize(path, w, h))
        return std::nullopt;
    ExifData exif;
    const std::vector<ExifData::EmbeddedPreview> previews = exif.loadWithPreviews(path);
    TSlidePicture p;
    p.photoWidth = w;
    p.photoHeight = h;
    p.exifOrientation = ::Orientation::normalized(exif.orientation());
    // Marked as a preview, so applyPicture leaves FDecoded false.
    p.preview = true;
    const QSize thumbSize = storedThumbnailSize(QSize(w, h), ::storedBox(area, stroke, p.exifOrientation));
    const ExifData::EmbeddedPreview *chosen = nullptr;
    for (const ExifData::EmbeddedPreview &e : previews) {
        // A preview must show the whole picture and be at least half the thumbnail's long side.
        // Example: for a 186x140 thumbnail a 160x120 preview passes (320 ≥ 186), while a 90x68 one
        // is skipped (180 < 186).
        if (!previewMatches(e.size, QSize(w, h)) ||
            std::max(e.size.width(), e.size.height()) * 2 < std::max(thumbSize.width(), thumbSize.height()))
            continue;
        chosen = &e; // the list runs from the smallest: the last one seen is the largest
        if (e.size.width() >= thumbSize.width() && e.size.height() >= thumbSize.height())
            break;
    }
    if (!chosen)
        return std::nullopt;
    QImage image;
    // A preview whose decoded size differs from the size EXIF lists is not used.
    if (!image.loadFromData(chosen->jpeg, "JPG") || image.size() != chosen->size)
        return std::nullopt;
    p.thumbnail = ::Orientation::toUpright(
        image.convertToFormat(QImage::Format_RGB32).scaled(thumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        p.exifOrientation);
    return p;
}

void TSlide::applyPicture(const TSlidePicture &picture)
{
    // The earlier thumbnail size counts only if a picture was applied before.
    const QSizeF before = FLoaded ? FSourceSize : QSizeF();
    FPhotoWidth = picture.photoWidth;
    FPhotoHeight = picture.photoHeight;
    FOrientation = ::Orientation::normalized(picture.exifOrientation);
    FProblem = picture.problem;
    FBitmap = picture.thumbnail;
    FSourceSize = QSizeF(FBitmap.width(), FBitmap.height());
    // Example: a crop 40,0,120,150 drawn on a 200x150 preview becomes 20,0,60,75 on a 100x75
    // thumbnail, with both factors 0.5.
    if (!before.isEmpty() && before != FSourceSize && !FSourceSize.isEmpty()) {
        // Crops made on the earlier thumbnail keep their place on the picture.
        const double fx = FSourceSize.width() / before.width(), fy = FSourceSize.height() / before.height();
        for (TPrintSize &e : FPrintSizes) {
            const QRectF r = e.CropRect();
            if (!r.isEmpty())
                e.setCropRect(QRectF(r.x() * fx, r.y() * fy, r.width() * fx, r.height() * fy));
        }
    }
    // Every entry still without a crop gets one now: an entry added while the picture was on its
    // way must not keep an empty rectangle.
    for (int i = 0; i < int(FPrintSizes.size()); ++i)
        if (FPrintSizes[size_t(i)].CropRect().isEmpty())
            fitCropToSize(i);
    // A refused picture cannot stay selected.
    if (Refused())
        FSelected = false;
    FLoaded = true;
    // FDecoded records whether the thumbnail came from a full decode rather than an embedded
    // preview.
    FDecoded = !picture.preview;
}

void TSlide::setGeometry(QSizeF thumbnail, int photoWidth, int photoHeight, int exifOrientation)
{
    FSourceSize = thumbnail;
    FPhotoWidth = photoWidth;
    FPhotoHeight = photoHeight;
    FOrientation = ::Orientation::normalized(exifOrientation);
    // Unlike applyPicture, this also re-fits the crop of the selected entry, not only the empty
    // ones.
    for (int i = 0; i < int(FPrintSizes.size()); ++i)
        if (FPrintSizes[size_t(i)].CropRect().isEmpty() || i == FPrintSizeIndex)
            fitCropToSize(i);
    FLoaded = true;
    FDecoded = true;
}

int TSlide::Orientation() const
{
    return ::Orientation::angle(FOrientation);
}

QString TSlide::RefusalText() const
{
    if (!Refused())
        return {};
    return QStringLiteral("Esta foto não pode ser impressa. ") + PictureLoader::problemText(FProblem);
}

bool TSlide::setSelected(bool v)
{
    // Selecting a refused picture fails with false; deselecting always succeeds.
    if (v && Refused())
        return false;
    FSelected = v;
    return true;
}

bool TSlide::cropAllowedFor(const TTamanhos &size) const
{
    const double v = TPrintSize::pixels(size.Tam_Vert(), size.Resolucao());
    const double h = TPrintSize::pixels(size.Tam_Hor(), size.Resolucao());
    // Cropping is allowed only when the slide allows it and both sides, at the size's own
    // resolution, stay below kMaxCropPixels.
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
    // The last remaining entry is never closed. After a removal the entry before it is selected,
    // or the new first one when index 0 was closed.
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
    fitCropToSize(FPrintSizeIndex);
}

void TSlide::fitCropToSize(int index)
{
    if (index < 0 || index >= int(FPrintSizes.size()))
        return;
    TPrintSize &e = FPrintSizes[size_t(index)];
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
    // c and b are the print's sides matched to the picture: c runs along the width and b along the
    // height, swapped when print and picture differ in orientation. For a print with hor 102 and
    // vert 152 on a 200x150 thumbnail, c = 152 and b = 102.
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
    // Auto compares the print's shape with the picture's: when c/b ≥ W/H it chooses Height, which
    // keeps the full width and computes the height. In the example 1.49 ≥ 1.33 gives Height, with
    // height 200 x 102 / 152 ≈ 134.2, so the rectangle is 0, 7.9, 200, 134.2.
    if (mode == TCropMode::Auto)
        mode = (c / b >= W / H) ? TCropMode::Height : TCropMode::Width;
    // A mode that does not fit falls back to the other one once, and the mode that fits is stored
    // in FCropMode for the gestures. If neither fits, the crop is left as it was.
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

namespace {

// The print's proportion as long side over short side, whichever way its size is stored.
double longOverShort(const TPrintSize &e)
{
    const double p = e.Proporcao();
    // 0.67 gives 1.49; both callers check Proporcao() > 0 first, since 0 would divide by zero.
    return p >= 1 ? p : 1 / p;
}

} // namespace

bool TSlide::wheelCrop(int delta)
{
    TPrintSize &e = SelectedPrintSize();
    if (!e.CanCrop() || e.Proporcao() <= 0)
        return false;
    const double W = FSourceSize.width();
    const double H = FSourceSize.height();
    // One wheel notch (delta 120) changes the side being driven by one thumbnail pixel.
    const double step = double(delta) / 120.0;
    const double P = longOverShort(e);
    const QRectF r = e.CropRect();
    const double w = r.width(), h = r.height();
    double nw, nh;
    // Height mode drives the height and Width mode the width; the other side follows P on
    // whichever side is currently the longer. Example: a 200x134 crop in Height mode with P ≈
    // 1.49, moved one notch up, becomes 135 high and about 201 wide.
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
    // The top-left corner stays fixed. A step that would leave the thumbnail, or shrink either
    // side to a tenth of the thumbnail or less, returns false and changes nothing, so the example
    // above is refused on a 200-wide thumbnail.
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
    // The offset is measured from FCropOldPos, which this method does not change. The result is
    // clamped so the rectangle stays inside the thumbnail.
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
    if (W <= 0 || H <= 0)
        return;
    const double P = longOverShort(e);
    const QRectF r = e.CropRect();
    double w = r.width(), h = r.height();
    // The turned rectangle fits when its height is within W and its width within H; it is then
    // swapped and centred again.
    if (h > W || w > H) {
        // Turned it would not fit: rebuilt in the other orientation, as large as fits.
        if (h > w) {
            w = std::min(W, H * P); // becomes landscape
            h = w / P;
        } else {
            h = std::min(H, W * P); // becomes portrait
            w = h / P;
        }
    } else {
        std::swap(w, h);
    }
    e.setCropRect(QRectF(float((W - w) / 2), float((H - h) / 2), float(w), float(h)));
}

bool TSlide::cropResolutionOk() const
{
    return cropResolutionOk(FPrintSizeIndex);
}

bool TSlide::cropResolutionOk(int index) const
{
    if (index < 0 || index >= int(FPrintSizes.size()))
        return false;
    const TPrintSize &e = FPrintSizes[size_t(index)];
    // a and b are the print's pixel sides at the slide's resolution, and c is 90% of their
    // product, the smallest crop area accepted. Example: hor 102 and vert 152 at 300 dpi give 1205
    // x 1795 and c = 1946678.
    const float horIn = float(e.PhotoSize().Tam_Hor() / 10.0 / 2.54);
    const float vertIn = float(e.PhotoSize().Tam_Vert() / 10.0 / 2.54);
    const long long a = roundEven(double(FDPI) * double(horIn));
    const long long b = roundEven(double(FDPI) * double(vertIn));
    const long long c = roundEven(double(a) * double(b) * 0.9);
    // Without a crop, the stored FPhotoWidth and FPhotoHeight must cover a and b one for one, with
    // no 90% allowance.
    if (!e.CanCrop())
        return FPhotoWidth >= a && FPhotoHeight >= b;
    const double W = FSourceSize.width();
    const double H = FSourceSize.height();
    if (W <= 0 || H <= 0)
        return false;
    // The crop is drawn on the upright thumbnail: its width runs along the stored height when the
    // orientation swaps the sides.
    const bool swapped = ::Orientation::swapsSides(FOrientation);
    const int uprightW = swapped ? FPhotoHeight : FPhotoWidth;
    const int uprightH = swapped ? FPhotoWidth : FPhotoHeight;
    const float rw = float(e.CropRect().width() / W);
    const float rh = float(e.CropRect().height() / H);
    // The crop's share of the thumbnail is applied to the upright full picture. Example: a
    // 200x134.2 crop on a 200x150 thumbnail of an upright 4000x3000 picture gives 4000 x 2684, far
    // above c.
    const long long d = roundEven(double(uprightW) * double(rw));
    const long long ee = roundEven(double(uprightH) * double(rh));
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
        // An index out of range or a refused picture returns false. The catch-all below turns any
        // exception into false too, and PartFile then removes the partial file.
        if (Index < 0 || Index >= int(FPrintSizes.size()) || Refused())
            return false;
        const TPrintSize &e = FPrintSizes.at(size_t(Index));
        const TTamanhos &size = e.PhotoSize();
        PartFile out(Filename);

        // Every print file is upright: the pixels turned by the EXIF orientation, whatever the
        // laboratory's printer makes of EXIF data.
        const int tag = FOrientation;
        QSize stored(FPhotoWidth, FPhotoHeight);
        // The stored size comes from the slide, or from the header when the slide has none; it may
        // stay empty.
        if (stored.isEmpty()) {
            int32_t w = 0, h = 0;
            if (getImageSize(FFileName, w, h))
                stored = QSize(w, h);
        }
        QSize upright = ::Orientation::upright(stored, tag);
        // The upright picture decoded at least `need` large (an empty size: whole).
        const auto decodeUpright = [&](QSize need) {
            // need is given in upright pixels and turned back to stored orientation for the
            // loader.
            const QSize storedNeed = need.isEmpty() ? QSize() : ::Orientation::upright(need, tag);
            const PictureLoader::Picture p = PictureLoader::load(FFileName, storedNeed);
            return p.ok() ? ::Orientation::toUpright(p.image, tag) : QImage();
        };
        // The picture's EXIF block for an upright file: orientation 1, and without the embedded
        // preview, which still shows the stored pixels.
        const auto writeUprightExif = [&](const QString &to) {
            ExifData exif;
            if (exif.load(FFileName)) {
                exif.setOrientation(1);
                exif.removeThumbnail();
            }
            exif.saveTo(to); // a courtesy; its failure is not an error
        };
        // The whole picture unchanged: a byte copy when it is stored upright, otherwise its
        // upright pixels at full size with its EXIF block.
        const auto copyUpright = [&]() {
            // A picture stored upright (orientation 1) is copied byte for byte, its EXIF block
            // included.
            if (::Orientation::normalized(tag) == 1)
                return copyFile(FFileName, out.path());
            const QImage S = decodeUpright(QSize());
            if (S.isNull() || !saveImage(S, out.path(), Filename))
                return false;
            writeUprightExif(out.path());
            return true;
        };

        if (e.CanCrop()) {
            const double W = FSourceSize.width();
            const double H = FSourceSize.height();
            if (W <= 0 || H <= 0 || e.CropRect().isEmpty())
                return false;

            // The crop in the upright picture's pixels, and the print's pixel size when the crop
            // is larger than the print. Both follow from the picture's full size.
            struct Plan
            {
                int left = 0, top = 0, width = 0, height = 0;
                long long nw = 0, nh = 0; // 0: written at the crop's own size
            };
            const auto plan = [&](int fullW, int fullH) {
                Plan pl;
                // sx and sy scale thumbnail coordinates to full pixels. left and top are
                // truncated, right and bottom truncate the scaled size before the offset is added,
                // and all four are clamped into the picture. Example: a crop 0,8,200,134 on a
                // 200x150 thumbnail of a 4000x3000 picture gives sx = sy = 20 and a 4000x2680 cut
                // at (0,160).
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
                // The cut is scaled down only when it exceeds the print's rounded pixel sides both
                // ways. For a wider cut the height starts at the print's vertical pixels,
                // otherwise at its horizontal pixels; the other side follows the cut's ratio, and
                // nh grows while the rounded ratio still exceeds the cut's. Example: 4000x2680 for
                // 102x152 mm at 300 dpi becomes 2679x1795.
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

            QImage R;
            if (!upright.isEmpty()) {
                // Shrink-on-load: when the print is smaller than the crop, decode only as many
                // pixels as the print needs (JPEG scales 1/8 .. 1), then cut and scale.
                const Plan pl = plan(upright.width(), upright.height());
                if (pl.width <= 0 || pl.height <= 0)
                    return false;
                // need is the fraction of the full size the print requires, the larger ratio of
                // the two axes. In the example it is about 0.6698, so the loader is asked for at
                // least 2680x2010 of 4000x3000.
                double need = 1.0;
                if (pl.nw > 0)
                    need = std::max(double(pl.nw) / pl.width, double(pl.nh) / pl.height);
                const QSize atLeast(int(std::ceil(upright.width() * need)), int(std::ceil(upright.height() * need)));
                QImage S = decodeUpright(need < 1.0 ? atLeast : QSize());
                if (S.isNull())
                    return false;
                // kx and ky show how far the loader actually reduced the picture. If they agree
                // within 1% and nothing was enlarged, the cut is taken from the reduced image at
                // scaled coordinates; otherwise R stays null and the whole picture is decoded
                // below.
                const double kx = double(S.width()) / upright.width(), ky = double(S.height()) / upright.height();
                if (std::abs(kx - ky) < 0.01 && kx <= 1.0) {
                    if (kx == 1.0 && ky == 1.0) {
                        R = S.copy(pl.left, pl.top, pl.width, pl.height);
                    } else {
                        // Floor for the origin and rounding for the size, at least 1 pixel, cut
                        // back to the image: at kx 0.5 the cut 0,160,4000x2680 becomes
                        // 0,80,2000x1340.
                        const QRect part(int(std::floor(pl.left * kx)), int(std::floor(pl.top * ky)),
                                         std::max(1, int(std::lround(pl.width * kx))),
                                         std::max(1, int(std::lround(pl.height * ky))));
                        R = S.copy(part.intersected(S.rect()));
                    }
                    // The decoded picture is released before scaling, so both images are not held
                    // at once.
                    S = QImage();
                    if (pl.nw > 0)
                        R = R.scaled(int(pl.nw), int(pl.nh), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    else if (R.size() != QSize(pl.width, pl.height))
                        R = QImage(); // the header's size was not the picture's: decode it whole
                }
            }
            // Fallback: a full decode, with the plan worked out from the decoded size rather than
            // the header's.
            if (R.isNull()) {
                QImage S = decodeUpright(QSize());
                if (S.isNull())
                    return false;
                const Plan pl = plan(S.width(), S.height());
                if (pl.width <= 0 || pl.height <= 0)
                    return false;
                R = S.copy(pl.left, pl.top, pl.width, pl.height);
                S = QImage();
                if (pl.nw > 0)
                    R = R.scaled(int(pl.nw), int(pl.nh), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            if (!saveImage(R, out.path(), Filename))
                return false;
            writeUprightExif(out.path());
            return out.commit();
        }

        // Not cropped here: the entry's own resolution.
        const int dpi = size.Resolucao();
        const double vertPx = TPrintSize::pixels(size.Tam_Vert(), dpi);
        const double horPx = TPrintSize::pixels(size.Tam_Hor(), dpi);
        // A size described as "PERSONALIZADO", or one larger than kMaxCropPixels on either side,
        // gets the whole picture, upright.
        if (size.Descricao().toUpper() == QLatin1String("PERSONALIZADO") || vertPx > kMaxCropPixels
            || horPx > kMaxCropPixels) {
            if (!copyUpright())
                return false;
            return out.commit();
        }

        // The picture is decoded now only when the header gave no size; decodeAt then scales this
        // copy instead of decoding again.
        QImage whole; // decoded only when the header gave no size
        if (upright.isEmpty()) {
            whole = decodeUpright(QSize());
            if (whole.isNull())
                return false;
            upright = whole.size();
        }
        // A picture already decoded whole is scaled to target. Otherwise the loader is asked for
        // at least target, and the result is scaled exactly to target when its size differs.
        const auto decodeAt = [&](QSize target) {
            if (!whole.isNull())
                return whole.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage S = decodeUpright(target);
            if (S.isNull() || S.size() == target)
                return S;
            return S.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };

        if (SmallSizeFitIn) {
            // Long and short sides are compared with the print's rounded ones, and a picture
            // smaller on both is copied whole.
            const int L = std::max(upright.width(), upright.height());
            const int Sh = std::min(upright.width(), upright.height());
            const long long PL = roundEven(std::max(vertPx, horPx));
            const long long PS = roundEven(std::min(vertPx, horPx));
            if (L < PL && Sh < PS) {
                if (!copyUpright())
                    return false;
                return out.commit();
            }
            // The canvas width takes the vertical pixels when the thumbnail (or the upright
            // picture, when no thumbnail size is known) is at least as tall as wide, or when the
            // size's vertical measure is not the smaller; otherwise it takes the horizontal
            // pixels.
            const double tw = FSourceSize.width() > 0 ? FSourceSize.width() : upright.width();
            const double th = FSourceSize.height() > 0 ? FSourceSize.height() : upright.height();
            QSize C;
            if (th >= tw || size.Tam_Vert() >= size.Tam_Hor())
                C = QSize(int(roundEven(vertPx)), int(roundEven(horPx)));
            else
                C = QSize(int(roundEven(horPx)), int(roundEven(vertPx)));
            // The whole picture fitted inside the canvas, centred.
            const double Uw = upright.width(), Uh = upright.height();
            QSize fit;
            QPoint at;
            // If fitting to the canvas width would overflow its height, the height is matched and
            // the picture centred across; otherwise the width is matched and it is centred down.
            // Example: 4000x3000 on 1795x1205 gives 1346 > 1205, so it is drawn 1607x1205 at x 94.
            if (roundEven(Uh * C.width() / Uw) > C.height()) {
                fit = QSize(int(roundEven(Uw * C.height() / Uh)), C.height());
                at = QPoint(int(roundEven((C.width() - fit.width()) / 2.0)), 0);
            } else {
                fit = QSize(C.width(), int(roundEven(Uh * C.width() / Uw)));
                at = QPoint(0, int(roundEven((C.height() - fit.height()) / 2.0)));
            }
            const QImage fitted = decodeAt(fit);
            if (fitted.isNull())
                return false;
            QImage canvas(C, QImage::Format_RGB32);
            // White fills whatever the picture leaves uncovered.
            canvas.fill(Qt::white);
            {
                QPainter p(&canvas);
                p.drawImage(at, fitted);
            }
            if (!saveImage(canvas, out.path(), Filename))
                return false;
            writeUprightExif(out.path());
            return out.commit();
        }

        // The minilab cuts at the laboratory: the picture upright, scaled down only as far as it
        // still covers the print at the resolution, without EXIF data.
        const long long rh = roundEven(horPx), rv = roundEven(vertPx);
        const double Uw = upright.width(), Uh = upright.height();
        double f = 0;
        // f is the larger of the two ratios that keep both print sides covered. It applies only
        // when the picture exceeds the print both ways in its own orientation, and an f of 1 or
        // more keeps the full size. Example: 4000x3000 with horPx 1204.7 and vertPx 1795.3 gives f
        // ≈ 0.598 and a 2394x1795 file.
        if (Uw > Uh) {
            if (Uw > rh && Uh > rv)
                f = std::max(horPx / Uw, vertPx / Uh);
        } else if (Uw > rv && Uh > rh) {
            f = std::max(vertPx / Uw, horPx / Uh);
        }
        const QSize target = f > 0 && f < 1 ? QSize(int(roundEven(Uw * f)), int(roundEven(Uh * f))) : upright;
        // At full size without an earlier decode the picture is decoded whole directly; otherwise
        // decodeAt produces the target size.
        const QImage S = target == upright && whole.isNull() ? decodeUpright(QSize()) : decodeAt(target);
        if (S.isNull() || !saveImage(S, out.path(), Filename))
            return false;
        // An empty EXIF block is saved over the file's own. Unlike writeUprightExif, a failure
        // here fails the print.
        ExifData empty;
        if (!empty.saveTo(out.path()))
            return false;
        return out.commit();
    } catch (...) {
        return false;
    }
}
