// The browser's first pictures: the preview a camera JPEG carries in its EXIF data, shown turned
// upright and only when it shows the whole picture; sizes, crops and the star always come from the
// picture itself, and the decoded thumbnail takes over without moving a crop.
#include "Orientation.h"
#include "PictureFixtures.h"
#include "TestSupport.h"
#include "uSlide.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every read in this file fits its thumbnail to the same 290 x 200 area with a stroke of 1.
// Preview and decoded thumbnails are therefore comparable in size.
const QSizeF kArea(290, 200);
constexpr double kStroke = 1;

TTamanhos size10x15()
{
    return TTamanhos(10, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0, QStringLiteral("I"), QStringLiteral("I"));
}
TAcabamento brilho() { return TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")); }

// A camera-like picture: `upright` stored for `orientation`, its EXIF preview its own stored pixels
// `previewWidth` wide.
QString cameraJpeg(const QString &path, const QImage &upright, int orientation, int previewWidth)
{
    // The preview is scaled from the stored pixels, not the upright ones, so readPreview has to
    // turn it by the orientation tag itself. EXPECT is used because gtest's ASSERT macros only
    // work in functions returning void.
    writeOrientedJpeg(path, upright, orientation);
    const QImage stored = storedPixels(path);
    EXPECT_TRUE(setExifPreview(path, stored.scaledToWidth(previewWidth, Qt::SmoothTransformation)));
    return path;
}

// A 10x15 slide of `path` showing the file's preview, ticked.
std::unique_ptr<TSlide> tickedOnPreview(const QString &path)
{
    // EXPECT rather than ASSERT, for the same reason; a missing preview leaves the slide without a
    // picture and later checks fail.
    auto s = std::make_unique<TSlide>(size10x15(), brilho(), true);
    s->setFileName(path);
    const std::optional<TSlidePicture> preview = TSlide::readPreview(path, kArea, kStroke);
    EXPECT_TRUE(preview);
    if (preview)
        s->applyPicture(*preview);
    // setSelected answers whether the tick was taken; a refused picture answers false.
    EXPECT_TRUE(s->setSelected(true));
    return s;
}

} // namespace

TEST(SlidePreview, TurnedUprightInEveryOrientationAtTheDecodedThumbnailsSize)
{
    QTemporaryDir dir;
    const QImage upright = asymmetricPicture(600, 400);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString path = cameraJpeg(dir.filePath(QStringLiteral("o%1.jpg").arg(o)), upright, o, 240);
        const std::optional<TSlidePicture> preview = TSlide::readPreview(path, kArea, kStroke);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->preview);
        EXPECT_TRUE(preview->thumbnailOk());
        EXPECT_EQ(preview->exifOrientation, o);
        // For tags that swap sides the stored file is 400 x 600 while the upright picture is 600 x
        // 400. The photo size is always the stored one.
        EXPECT_EQ(QSize(preview->photoWidth, preview->photoHeight), Orientation::swapsSides(o) ? QSize(400, 600) : QSize(600, 400));
        EXPECT_LT(pictureDistance(preview->thumbnail, upright), 15);
        const TSlidePicture decoded = TSlide::readPicture(path, kArea, kStroke);
        EXPECT_FALSE(decoded.preview);
        // The preview's thumbnail has the decoded thumbnail's size, so swapping one for the other
        // moves nothing on screen.
        EXPECT_EQ(preview->thumbnail.size(), decoded.thumbnail.size());
        EXPECT_EQ(decoded.thumbnail.size(), TSlide::thumbnailSizeFor(QSize(decoded.photoWidth, decoded.photoHeight), o, kArea, kStroke));
    }
}

TEST(SlidePreview, UsedOnlyWhenItShowsTheWholePicture)
{
    struct Case
    {
        const char *what;
        QSize stored;
        QSize preview; // empty: none embedded
        bool used;
    };
    // 600 : 400 is 1.5 and 161 : 107 is about 1.505, close enough to pass. 160 : 120 is 1.33, and
    // a 240 x 160 preview of a 400 x 600 picture has its sides the wrong way round; both are
    // refused.
    const Case cases[] = {
        {"same proportions", {600, 400}, {240, 160}, true},
        {"a side rounded to the next pixel", {600, 400}, {161, 107}, true},
        {"black bars: a 4:3 preview of a 3:2 picture", {600, 400}, {160, 120}, false},
        {"the picture turned by an editor, its preview not", {400, 600}, {240, 160}, false},
        {"less than half the thumbnail", {600, 400}, {120, 80}, false},
        {"no preview at all", {600, 400}, {}, false},
    };
    QTemporaryDir dir;
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeJpeg(dir.filePath(QStringLiteral("%1.jpg").arg(++k)), c.stored.width(), c.stored.height());
        if (!c.preview.isEmpty()) {
            QImage preview(c.preview, QImage::Format_RGB32);
            preview.fill(Qt::green);
            ASSERT_TRUE(setExifPreview(path, preview));
        }
        const std::optional<TSlidePicture> p = TSlide::readPreview(path, kArea, kStroke);
        EXPECT_EQ(bool(p), c.used);
        if (p) {
            // Sizes come from the picture, not the preview; the green centre shows that the
            // thumbnail itself is the preview's pixels.
            EXPECT_EQ(QSize(p->photoWidth, p->photoHeight), c.stored);
            EXPECT_EQ(p->thumbnail.pixelColor(p->thumbnail.width() / 2, p->thumbnail.height() / 2).green(), 255);
        }
    }
}

TEST(SlidePreview, CropAndStarComeFromThePictureAndHoldWhenTheDecodedThumbnailArrives)
{
    struct Case
    {
        const char *what;
        QSize stored;
        int orientation;
        bool enough; // pixels enough for 10x15 at 300 dpi
    };
    const Case cases[] = {
        {"a large picture behind a small preview", {3000, 2000}, 1, true},
        {"the same, turned by its tag", {3000, 2000}, 6, true},
        {"a small picture", {600, 400}, 1, false},
    };
    QTemporaryDir dir;
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Upright size for the tag: tag 6 on a stored 3000 x 2000 draws a 2000 x 3000 upright
        // picture.
        const QSize up = Orientation::upright(c.stored, c.orientation);
        const QString path = cameraJpeg(dir.filePath(QStringLiteral("%1.jpg").arg(++k)),
                                        asymmetricPicture(up.width(), up.height()), c.orientation, 240);
        const auto slide = tickedOnPreview(path);
        TSlide &s = *slide;
        EXPECT_TRUE(s.Loaded());
        EXPECT_FALSE(s.Decoded());
        EXPECT_EQ(QSize(s.PhotoWidth(), s.PhotoHeight()), c.stored);
        // Judged from the stored photo size while only the small preview shows: 3000 x 2000 covers
        // a 10x15 print at 300 dpi, 600 x 400 does not.
        EXPECT_EQ(s.cropResolutionOk(), c.enough);
        // The customer makes the crop smaller while only the preview shows.
        EXPECT_TRUE(s.wheelCrop(-120));
        const QRectF crop = s.SelectedPrintSize().CropRect();
        const QSizeF thumb = s.ThumbnailSize();

        // The decoded thumbnail arrives at the size the preview already had. The crop, kept in
        // thumbnail coordinates, is therefore still valid and stays where the wheel left it.
        s.applyPicture(TSlide::readPicture(path, kArea, kStroke));
        EXPECT_TRUE(s.Decoded());
        EXPECT_EQ(s.ThumbnailSize(), thumb);
        EXPECT_EQ(s.SelectedPrintSize().CropRect(), crop);
        EXPECT_EQ(s.cropResolutionOk(), c.enough);
        EXPECT_TRUE(s.Selected());
    }
}

TEST(SlidePreview, ADamagedPictureWithAGoodPreviewIsRefusedOnceDecoded)
{
    QTemporaryDir dir;
    const QString path = cameraJpeg(dir.filePath(QStringLiteral("cut.jpg")), asymmetricPicture(1200, 800), 1, 240);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The EXIF block sits at the file's start and survives the cut, so the preview still reads and
    // the slide can be ticked. Only decoding the picture finds the damage, which makes it Damaged
    // and removes the tick.
    ASSERT_TRUE(f.resize(f.size() * 6 / 10)); // the picture's data cut, its EXIF block whole
    f.close();
    const auto slide = tickedOnPreview(path);
    TSlide &s = *slide;
    EXPECT_TRUE(s.Selected());
    EXPECT_FALSE(s.Refused());
    s.applyPicture(TSlide::readPicture(path, kArea, kStroke));
    EXPECT_TRUE(s.Decoded());
    EXPECT_EQ(s.PictureProblem(), PictureLoader::Problem::Damaged);
    EXPECT_FALSE(s.Selected());
}
