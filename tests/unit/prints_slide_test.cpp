// Digital-print slides: crop fitting, wheel, dragging, turning, the resolution test, the tab strip
// and the print files written for each crop path, on pictures the tests write.
#include "ExifData.h"
#include "Orientation.h"
#include "PictureFixtures.h"
#include "TestSupport.h"
#include "uSlide.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

TTamanhos size(int id, const QString &desc, int vert, int hor, int dpi = 300)
{
    return TTamanhos(id, desc, vert, hor, dpi, 8, 0, 0, 0, 0, QStringLiteral("I"), QStringLiteral("I"));
}
TTamanhos size10x15() { return size(10, QStringLiteral("10x15"), 102, 152); }
TAcabamento brilho() { return TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")); }

QImage readImage(const QString &path)
{
    QImageReader r(path);
    r.setAutoTransform(false);
    return r.read();
}

void expectNear(const QRectF &r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x(), x, 0.01);
    EXPECT_NEAR(r.y(), y, 0.01);
    EXPECT_NEAR(r.width(), w, 0.01);
    EXPECT_NEAR(r.height(), h, 0.01);
}

} // namespace

TEST(SlideCrop, FittingTakesThePicturesOrientationAndCentresAlongTheCutSide)
{
    struct Case
    {
        double W, H;
        int vert, hor;
        TCropMode mode;
        double x, y, w, h;
    };
    const Case cases[] = {
        // a square counts as landscape: full width, 152 : 102
        {200, 200, 102, 152, TCropMode::Height, 0, (200 - 200 * 102.0 / 152) / 2, 200, 200 * 102.0 / 152},
        // portrait picture: portrait rectangle 102 : 152
        {200, 300, 102, 152, TCropMode::Height, 0, (300 - 200 * 152.0 / 102) / 2, 200, 200 * 152.0 / 102},
        // landscape 3 : 2 is wider than 152 : 102: full height, width cut
        {300, 200, 102, 152, TCropMode::Width, (300 - 200 * 152.0 / 102) / 2, 0, 200 * 152.0 / 102, 200},
        // a size stored portrait (vert > hor) on a landscape picture still gives a landscape crop
        {300, 200, 152, 102, TCropMode::Width, (300 - 200 * 152.0 / 102) / 2, 0, 200 * 152.0 / 102, 200},
        // square print on a landscape picture
        {300, 200, 200, 200, TCropMode::Width, 50, 0, 200, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " size " << c.vert << "x" << c.hor);
        TSlide s(size(1, QStringLiteral("s"), c.vert, c.hor), brilho(), true);
        EXPECT_EQ(s.CropMode(), TCropMode::Auto);
        s.setGeometry(QSizeF(c.W, c.H), 3000, 2000, 0);
        EXPECT_EQ(s.CropMode(), c.mode);
        expectNear(s.SelectedPrintSize().CropRect(), c.x, c.y, c.w, c.h);
    }
}

TEST(SlideCrop, ALaterEntryStartsFromTheSlidesModeAndSwitchesWhenItDoesNotFit)
{
    TSlide s(size10x15(), brilho(), true);
    s.setGeometry(QSizeF(300, 200), 3000, 2000, 0);
    ASSERT_EQ(s.CropMode(), TCropMode::Width);
    // A panorama print does not fit as Width on 300 x 200: the slide turns to Height.
    s.AddPrintSize(size(2, QStringLiteral("10x30"), 100, 300), brilho());
    s.fitCropToSize();
    EXPECT_EQ(s.CropMode(), TCropMode::Height);
    expectNear(s.SelectedPrintSize().CropRect(), 0, 50, 300, 100);
    // Minilab-like slides never fit anything and stay Auto.
    TSlide m(size10x15(), brilho(), false);
    m.setGeometry(QSizeF(300, 200), 3000, 2000, 0);
    EXPECT_EQ(m.CropMode(), TCropMode::Auto);
}

TEST(SlideCrop, WheelGrowsOrShrinksOnlyWithinTheThumbnailAndAboveTenPercent)
{
    TSlide s(size10x15(), brilho(), true);
    s.setGeometry(QSizeF(300, 200), 3000, 2000, 0); // Width mode, 298.04 x 200
    const QRectF start = s.SelectedPrintSize().CropRect();
    EXPECT_FALSE(s.wheelCrop(120)); // would pass the bottom edge
    EXPECT_EQ(s.SelectedPrintSize().CropRect(), start);
    EXPECT_TRUE(s.wheelCrop(-120));
    const QRectF r = s.SelectedPrintSize().CropRect();
    EXPECT_NEAR(r.width(), start.width() - 1, 0.001);
    EXPECT_NEAR(r.height(), (start.width() - 1) / s.SelectedPrintSize().Proporcao(), 0.001);
    EXPECT_EQ(r.topLeft(), start.topLeft());
    // Near the 10 % limit a notch that would reach it changes nothing.
    s.SelectedPrintSize().setCropRect(QRectF(10, 10, 30.5, 30.5 / s.SelectedPrintSize().Proporcao()));
    EXPECT_FALSE(s.wheelCrop(-120));
    EXPECT_TRUE(s.wheelCrop(120));
}

TEST(SlideCrop, DraggingKeepsTheGrabbedPointAndStopsFlushAtEveryEdge)
{
    TSlide s(size10x15(), brilho(), true);
    s.setGeometry(QSizeF(200, 300), 2000, 3000, 0); // Height mode, 200 x 298.04
    s.SelectedPrintSize().setCropRect(QRectF(50, 50, 100, 149));
    s.grabCrop(QPointF(10, 10));
    s.moveCrop(QPointF(15, 20));
    expectNear(s.SelectedPrintSize().CropRect(), 55, 60, 100, 149);
    s.grabCrop(QPointF(10, 10));
    s.moveCrop(QPointF(-500, -500));
    expectNear(s.SelectedPrintSize().CropRect(), 0, 0, 100, 149);
    s.moveCrop(QPointF(900, 900));
    expectNear(s.SelectedPrintSize().CropRect(), 100, 151, 100, 149);
}

TEST(SlideCrop, TurningSwapsOrRebuildsAtFullExtentAndCentres)
{
    TSlide s(size10x15(), brilho(), true);
    s.setGeometry(QSizeF(300, 200), 3000, 2000, 0);
    const double P = s.SelectedPrintSize().Proporcao();
    // 298 x 200 turned would be 298 high on a 200-high thumbnail: rebuilt portrait at full height.
    s.RotateCrop();
    expectNear(s.SelectedPrintSize().CropRect(), (300 - 200 / P) / 2, 0, 200 / P, 200);
    // Now it fits turned: plain swap, centred.
    s.RotateCrop();
    expectNear(s.SelectedPrintSize().CropRect(), (300 - 200) / 2.0, (200 - 200 / P) / 2, 200, 200 / P);
    EXPECT_EQ(s.CropMode(), TCropMode::Width);
}

TEST(SlideCrop, CropsStayInsideThePictureWithThePrintsProportionHoweverTheyAreMade)
{
    // Each row: a thumbnail, a size (stored landscape, hor > vert, or portrait, vert > hor), how
    // the crop came to be, and how many quarter turns follow.
    enum class Made { Loaded, AddedBeforeThePictureArrived };
    struct Case
    {
        const char *name;
        QSizeF thumb;
        int vert, hor;
        Made made;
        int turns;
    };
    const Case cases[] = {
        {"landscape picture, size stored landscape", {300, 200}, 102, 152, Made::Loaded, 1},
        {"landscape picture, size stored landscape, turned back", {300, 200}, 102, 152, Made::Loaded, 2},
        {"portrait picture, size stored portrait, turned", {200, 240}, 152, 102, Made::Loaded, 1},
        {"portrait picture, size stored portrait, turned twice", {200, 240}, 152, 102, Made::Loaded, 2},
        {"landscape picture, size stored portrait, turned", {300, 200}, 152, 102, Made::Loaded, 1},
        {"nearly square picture, size stored portrait, turned", {300, 290}, 152, 102, Made::Loaded, 3},
        {"second entry added before the picture", {300, 200}, 102, 152, Made::AddedBeforeThePictureArrived, 0},
        {"second entry added before the picture, portrait", {200, 300}, 152, 102, Made::AddedBeforeThePictureArrived, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TTamanhos sz = size(1, QStringLiteral("s"), c.vert, c.hor);
        TSlide s(sz, brilho(), true);
        if (c.made == Made::AddedBeforeThePictureArrived) {
            // The customer ticks the tile and presses "+" while its thumbnail is on its way.
            s.AddPrintSize(size(2, QStringLiteral("t"), 200, 300), brilho());
            s.fitCropToSize();
            s.setIndex(0);
        }
        TSlidePicture picture;
        picture.photoWidth = int(c.thumb.width() * 10);
        picture.photoHeight = int(c.thumb.height() * 10);
        picture.thumbnail = QImage(c.thumb.toSize(), QImage::Format_RGB32);
        s.applyPicture(picture);
        for (int t = 0; t < c.turns; ++t)
            s.RotateCrop();
        for (const TPrintSize &e : s.PrintSizes()) {
            const QRectF r = e.CropRect();
            const double want = std::max(e.Proporcao(), 1 / e.Proporcao());
            ASSERT_FALSE(r.isEmpty()) << e.Text().toStdString();
            EXPECT_GE(r.left(), -0.01);
            EXPECT_GE(r.top(), -0.01);
            EXPECT_LE(r.right(), c.thumb.width() + 0.01);
            EXPECT_LE(r.bottom(), c.thumb.height() + 0.01);
            EXPECT_NEAR(std::max(r.width(), r.height()) / std::min(r.width(), r.height()), want, 0.01);
        }
    }
}

TEST(SlideCrop, TheWheelKeepsTheProportionForSizesStoredEitherWay)
{
    for (const auto &[vert, hor] : {std::pair{102, 152}, std::pair{152, 102}}) {
        SCOPED_TRACE(testing::Message() << vert << " x " << hor);
        TSlide s(size(1, QStringLiteral("s"), vert, hor), brilho(), true);
        s.setGeometry(QSizeF(300, 200), 3000, 2000);
        const double ratio = 152.0 / 102;
        for (int delta : {-120, -360, 120}) {
            EXPECT_TRUE(s.wheelCrop(delta));
            const QRectF r = s.SelectedPrintSize().CropRect();
            EXPECT_GT(r.width(), r.height()); // still landscape, like the picture
            EXPECT_NEAR(r.width() / r.height(), ratio, 0.01);
        }
    }
}

TEST(SlideCrop, ResolutionTestKeepsNinetyPercentOfThePrintsPixels)
{
    // 10 x 15 at 300 dpi needs 1795 x 1205 pixels; 90 % of their product is 1946678.
    struct Case
    {
        bool canCrop;
        int photoW, photoH;
        double cropW, cropH; // on a 300 x 200 thumbnail (only when cropping)
        bool ok;
    };
    const Case cases[] = {
        {true, 3000, 2000, 298.04, 200, true},
        {true, 1800, 1200, 298.04, 200, true},    // 1788 x 1200 pixels kept
        {true, 1700, 1134, 298.04, 200, false},   // 1689 x 1134: below 90 %
        {true, 3000, 2000, 100, 67, false},       // a small crop of a big picture
        {false, 1795, 1205, 0, 0, true},
        {false, 1794, 1205, 0, 0, false},
        {false, 1205, 1795, 0, 0, false},         // stored width compared with the long measure
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.photoW << "x" << c.photoH << " crop " << c.cropW);
        TSlide s(size10x15(), brilho(), c.canCrop);
        s.setGeometry(QSizeF(300, 200), c.photoW, c.photoH, 0);
        if (c.canCrop)
            s.SelectedPrintSize().setCropRect(QRectF(0, 0, c.cropW, c.cropH));
        const double d = std::nearbyint(c.photoW * float(c.cropW / 300));
        const double e = std::nearbyint(c.photoH * float(c.cropH / 200));
        if (c.canCrop) {
            EXPECT_EQ(s.cropResolutionOk(), d * e >= 1946678) << d << " x " << e;
        }
        EXPECT_EQ(s.cropResolutionOk(), c.ok);
    }
}

TEST(SlideEntries, TabsCopiesAndTheCropLimit)
{
    TSlide s(size10x15(), brilho(), true);
    EXPECT_FALSE(s.CloseTab(0)); // never the last entry
    for (int i = 1; i < TSlide::kMaxPrintSizes; ++i)
        s.AddPrintSize(size(10 + i, QStringLiteral("s%1").arg(i), 100 + i, 150), brilho());
    EXPECT_FALSE(s.canAddPrintSize());
    EXPECT_EQ(s.PrintSizeIndex(), 4);
    EXPECT_TRUE(s.CloseTab(2));
    EXPECT_EQ(s.PrintSizeIndex(), 1);
    EXPECT_TRUE(s.CloseTab(0));
    EXPECT_EQ(s.PrintSizeIndex(), 0);
    EXPECT_FALSE(s.setIndex(3));
    EXPECT_EQ(s.PrintSizes().size(), 3u);

    TPrintSize &e = s.SelectedPrintSize();
    EXPECT_FALSE(e.changeCopias(-1));
    EXPECT_EQ(e.Copias(), 1);
    EXPECT_TRUE(e.setCopias(100));
    EXPECT_FALSE(e.changeCopias(+1));
    EXPECT_FALSE(e.setCopias(250));
    EXPECT_EQ(e.Copias(), 100);

    // 693 mm at 300 dpi is 8185 pixels: croppable; 694 mm is 8196: not; never without permission.
    EXPECT_TRUE(s.cropAllowedFor(size(1, QStringLiteral("a"), 100, 693)));
    EXPECT_FALSE(s.cropAllowedFor(size(1, QStringLiteral("b"), 100, 694)));
    TSlide noCrop(size10x15(), brilho(), false);
    EXPECT_FALSE(noCrop.cropAllowedFor(size10x15()));

    EXPECT_EQ(size10x15().Descricao() + QStringLiteral(" (Brilho)"), TPrintSize(size10x15(), brilho(), true).Text());
    EXPECT_EQ(TPrintSize(size10x15(), brilho(), true).SizeText(), QStringLiteral("10,2 X 15,2 cm"));
    EXPECT_EQ(TPrintSize(size(1, QStringLiteral("x"), 200, 300), brilho(), true).SizeText(),
              QStringLiteral("20,0 X 30,0 cm"));
}

TEST(SlideEntries, TabStripWidthsFollowTheStripAndTheCount)
{
    // T = 280: (280 - 1 - 24) / 1 = 255 but never more than rounded(255 / 2) = 128.
    auto one = layoutSlideTabs(280, 20, 1, 0);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].width, 128);
    EXPECT_EQ(one[0].x, 2);
    EXPECT_EQ(one[1].x, 131);
    auto three = layoutSlideTabs(280, 20, 3, 1);
    ASSERT_EQ(three.size(), 4u);
    EXPECT_EQ(three[0].width, 84); // rounded(253 / 3)
    EXPECT_EQ(three[1].x, 87);
    EXPECT_EQ(three[1].y, 0);
    EXPECT_EQ(three[1].height, 20);
    EXPECT_EQ(three[1].opacity, 1);
    EXPECT_EQ(three[0].y, 2);
    EXPECT_EQ(three[0].height, 18);
    EXPECT_EQ(three[0].opacity, 0.5);
    EXPECT_EQ(three[3].x, 257);
    EXPECT_EQ(three[3].y, 2);
}

// ---- print files --------------------------------------------------------------------------------

class CropToFile : public ::testing::Test
{
protected:
    // A slide over a picture, loaded as the browser would (thumbnail of the upright picture).
    TSlide slide(const QString &path, const TTamanhos &sz, bool canCrop)
    {
        TSlide s(sz, brilho(), canCrop);
        s.setFileName(path);
        s.LoadFile(QSizeF(310, 210), 0);
        return s;
    }
    TempProgramFolder dir;
};

TEST_F(CropToFile, FullCropsAreDownscaledByTheLandscapeRuleAndPortraitsKept)
{
    struct Case
    {
        int w, h, orientation;
        int outW, outH; // stored size of the written file, upright
    };
    const Case cases[] = {
        {2400, 1600, 0, 1807, 1204}, // trunc(VertPx) high, trunc(VertPx x 1.5) wide
        {1600, 2400, 0, 1600, 2400}, // width 1600 is not above rounded(HorPx) = 1795: kept
        {1600, 2400, 6, 1807, 1204}, // upright 2400 x 1600: downscaled, written upright
        {1600, 2400, 8, 1807, 1204},
        {2000, 2000, 0, 1795, 1204}, // square: a landscape crop 2000 x 1342
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " orientation " << c.orientation);
        const QString src = writeJpeg(dir.file(QStringLiteral("in.jpg")), c.w, c.h, c.orientation,
                                      QColor(200, 40, 40), QColor(40, 40, 200), 72);
        TSlide s(size10x15(), brilho(), true);
        s.setFileName(src);
        // A thumbnail a tenth of the upright picture, so the scale factors are exact.
        const bool sideways = c.orientation == 6 || c.orientation == 8;
        const QSizeF upright = sideways ? QSizeF(c.h, c.w) : QSizeF(c.w, c.h);
        s.setGeometry(upright / 10, c.w, c.h, c.orientation);
        if (c.w != c.h)
            s.SelectedPrintSize().setCropRect(QRectF(QPointF(0, 0), upright / 10));
        const QString out = dir.file(QStringLiteral("out.jpg"));
        ASSERT_TRUE(s.cropToFile(0, out, false));
        EXPECT_EQ(readImage(out).size(), QSize(c.outW, c.outH));
        ExifData exif;
        ASSERT_TRUE(exif.load(out));
        EXPECT_EQ(exif.orientation(), 1); // the pixels are upright: nothing may turn them again
        EXPECT_EQ(exif.resolutionText(), QStringLiteral("72"));
        EXPECT_FALSE(QFile::exists(out + QStringLiteral(".part")));
    }
}

TEST_F(CropToFile, TheCropTakesThePartUnderTheRectangleOfTheUprightPicture)
{
    // Stored 1600 x 2400 with the top half red; orientation 6 turns it clockwise, so upright the
    // red half is on the right.
    const QString src = writeJpeg(dir.file(QStringLiteral("rot.jpg")), 1600, 2400, 6);
    TSlide s = slide(src, size10x15(), true);
    const QSizeF t = s.ThumbnailSize();
    ASSERT_GT(t.width(), t.height());
    s.SelectedPrintSize().setCropRect(QRectF(t.width() * 0.55, 0, t.width() * 0.4, t.height() * 0.4));
    const QString out = dir.file(QStringLiteral("crop.jpg"));
    ASSERT_TRUE(s.cropToFile(0, out, false));
    const QImage img = readImage(out);
    // The upright crop, 960 x 640, stored as it is seen.
    EXPECT_NEAR(img.width(), 960, 2);
    EXPECT_NEAR(img.height(), 640, 2);
    const QColor mid = img.pixelColor(img.width() / 2, img.height() / 2);
    EXPECT_GT(mid.red(), 150);
    EXPECT_LT(mid.blue(), 100);
}

TEST_F(CropToFile, UncroppedEntriesFollowTheCopyWhiteBorderAndMinilabRules)
{
    const QString big = writeJpeg(dir.file(QStringLiteral("big.jpg")), 3000, 2000, 0);
    // Stored landscape, upright portrait.
    const QString big6 = writeJpeg(dir.file(QStringLiteral("big6.jpg")), 3000, 2000, 6);
    const QString small = writeJpeg(dir.file(QStringLiteral("small.jpg")), 800, 600, 0);
    const QString out = dir.file(QStringLiteral("o.jpg"));

    // Minilab: upright, scaled by the larger factor so it still covers the print, no EXIF data.
    for (const QString &src : {big, big6}) {
        TSlide s = slide(src, size10x15(), false);
        ASSERT_TRUE(s.cropToFile(0, out, false));
        EXPECT_EQ(readImage(out).size(), src == big ? QSize(1807, 1205) : QSize(1205, 1807));
        ExifData e;
        EXPECT_FALSE(e.load(out) && e.orientation() != 0);
    }
    {
        TSlide s = slide(small, size10x15(), false);
        ASSERT_TRUE(s.cropToFile(0, out, false));
        EXPECT_EQ(readImage(out).size(), QSize(800, 600));
    }

    // White border: the whole picture inside the print, centred on white.
    {
        TSlide s = slide(big, size10x15(), false);
        ASSERT_TRUE(s.cropToFile(0, out, true));
        const QImage img = readImage(out);
        EXPECT_EQ(img.size(), QSize(1795, 1205));
        EXPECT_GT(qGray(img.pixel(900, 1)), 240);    // 1795 x 1197 drawn at y = 4
        EXPECT_LT(qGray(img.pixel(900, 600)), 200);
    }
    {
        // Upright portrait: portrait canvas, white bands left and right; no second turn.
        TSlide s = slide(big6, size10x15(), false);
        ASSERT_TRUE(s.cropToFile(0, out, true));
        const QImage img = readImage(out);
        EXPECT_EQ(img.size(), QSize(1205, 1795));
        EXPECT_EQ(ExifData::orientation(out), 1);
        EXPECT_GT(qGray(img.pixel(1, 900)), 240);
    }
    {
        // Smaller than the print in both sides: copied unchanged.
        TSlide s = slide(small, size10x15(), false);
        ASSERT_TRUE(s.cropToFile(0, out, true));
        QFile a(small), b(out);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
    }
    // Custom sizes and prints above 8192 pixels: the file as it is, even with cropping allowed.
    struct Copied
    {
        TTamanhos sz;
        bool enableCrop;
    };
    for (const Copied &c : {Copied{size(5, QStringLiteral("Personalizado"), 250, 300), false},
                            Copied{size(6, QStringLiteral("Painel"), 100, 694), true}}) {
        TSlide s = slide(big, c.sz, c.enableCrop);
        ASSERT_FALSE(s.SelectedPrintSize().CanCrop());
        const QString copy = dir.file(QStringLiteral("copy.jpg"));
        ASSERT_TRUE(s.cropToFile(0, copy, true));
        QFile a(big), b(copy);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
    }
}

TEST_F(CropToFile, FailuresAnswerFalseAndLeaveNoFile)
{
    const QString broken = dir.write(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture"));
    const QString good = writeJpeg(dir.file(QStringLiteral("good.jpg")), 600, 400);
    for (bool canCrop : {true, false}) {
        TSlide s = slide(broken, size10x15(), canCrop);
        EXPECT_TRUE(s.Loaded()); // a "no_image" slide
        const QString out = dir.file(QStringLiteral("b.jpg"));
        EXPECT_FALSE(s.cropToFile(0, out, false));
        EXPECT_FALSE(QFile::exists(out));
    }
    TSlide s = slide(good, size10x15(), true);
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    EXPECT_FALSE(s.cropToFile(0, blocker + QStringLiteral("/x.jpg"), false));
    EXPECT_FALSE(s.cropToFile(7, dir.file(QStringLiteral("n.jpg")), false));
}

// ---- orientation and damaged pictures -----------------------------------------------------------

TEST_F(CropToFile, EveryOrientationIsShownAndWrittenUprightInEveryMode)
{
    const QImage reference = asymmetricPicture(1800, 1200);
    const QImage smallReference = asymmetricPicture(600, 400);
    enum class Mode { Crop, Minilab, WhiteBorder, WhiteBorderSmall, Custom };
    struct Way
    {
        const char *name;
        Mode mode;
        bool exifCopied;
    };
    const Way ways[] = {
        {"crop", Mode::Crop, true},
        {"minilab", Mode::Minilab, false},
        {"white border", Mode::WhiteBorder, true},
        {"white border, smaller than the print", Mode::WhiteBorderSmall, true},
        {"custom size", Mode::Custom, true},
    };
    for (int tag = 1; tag <= 8; ++tag) {
        const QString src = writeOrientedJpeg(dir.file(QStringLiteral("o%1.jpg").arg(tag)), reference, tag, 300);
        const QString small = writeOrientedJpeg(dir.file(QStringLiteral("s%1.jpg").arg(tag)), smallReference, tag);
        {
            // The tile: upright, in the picture's own proportion (a turn of 180 swaps nothing).
            SCOPED_TRACE(testing::Message() << "tile, orientation " << tag);
            const TSlidePicture p = TSlide::readPicture(src, QSizeF(310, 210), 0);
            EXPECT_TRUE(p.thumbnailOk());
            EXPECT_EQ(p.exifOrientation, tag);
            EXPECT_EQ(p.thumbnail.size(), QSize(303, 202));
            EXPECT_LT(pictureDistance(p.thumbnail, reference), 15);
        }
        for (const Way &way : ways) {
            SCOPED_TRACE(testing::Message() << way.name << ", orientation " << tag);
            const bool custom = way.mode == Mode::Custom;
            const bool useSmall = way.mode == Mode::WhiteBorderSmall;
            TSlide s = slide(useSmall ? small : src,
                             custom ? size(5, QStringLiteral("Personalizado"), 250, 300) : size10x15(),
                             way.mode == Mode::Crop);
            if (way.mode == Mode::Crop)
                s.SelectedPrintSize().setCropRect(QRectF(QPointF(0, 0), s.ThumbnailSize()));
            const QString out = dir.file(QStringLiteral("out%1.jpg").arg(int(way.mode)));
            const bool whiteBorder = way.mode == Mode::WhiteBorder || useSmall;
            ASSERT_TRUE(s.cropToFile(0, out, whiteBorder));
            // Read as stored, without any EXIF turn: the pixels themselves are upright.
            const QImage written = readImage(out);
            EXPECT_LT(pictureDistance(written, useSmall ? smallReference : reference), 15);
            ExifData exif;
            if (way.exifCopied) {
                ASSERT_TRUE(exif.load(out));
                EXPECT_EQ(exif.orientation(), 1);
                EXPECT_EQ(exif.resolutionText(), useSmall ? QString() : QStringLiteral("300"));
            } else {
                EXPECT_FALSE(exif.load(out) && exif.orientation() > 1);
            }
        }
    }
}

TEST_F(CropToFile, ThePicturesOwnEmbeddedPreviewIsNotCopiedWithItsTurn)
{
    // A camera's EXIF block carries a small preview of the stored pixels; in an upright print
    // file it would show them turned.
    const QString src = writeOrientedJpeg(dir.file(QStringLiteral("cam.jpg")), asymmetricPicture(1800, 1200), 6);
    {
        ExifData exif;
        ASSERT_TRUE(exif.load(src));
        QImage preview(160, 120, QImage::Format_RGB32);
        preview.fill(Qt::gray);
        ASSERT_TRUE(exif.setThumbnail(preview));
        ASSERT_TRUE(exif.saveTo(src));
        ASSERT_TRUE(exif.load(src) && exif.hasThumbnail());
    }
    TSlide s = slide(src, size10x15(), true);
    const QString out = dir.file(QStringLiteral("out.jpg"));
    ASSERT_TRUE(s.cropToFile(0, out, false));
    ExifData exif;
    ASSERT_TRUE(exif.load(out));
    EXPECT_EQ(exif.orientation(), 1);
    EXPECT_FALSE(exif.hasThumbnail());
}

TEST_F(CropToFile, DamagedPicturesAreRefusedWithTheirReasonAndNeverWritten)
{
    using P = PictureLoader::Problem;
    const QByteArray whole = jpegBytes(1800, 1200);
    struct Case
    {
        const char *name;
        QByteArray content;
        qint64 limit;
        P problem;
    };
    const Case cases[] = {
        {"first-kb.jpg", whole.left(1024), 1 << 30, P::Damaged},
        {"header-only.jpg", headerOnly(whole), 1 << 30, P::Damaged},
        {"half.jpg", whole.left(whole.size() / 2), 1 << 30, P::Damaged},
        {"last-third-missing.jpg", whole.left(whole.size() * 2 / 3), 1 << 30, P::Damaged},
        {"zero.jpg", QByteArray(), 1 << 30, P::Empty},
        {"huge-header.jpg", hugeHeaderJpeg(65500), 1 << 30, P::Damaged},
        {"too-large.jpg", whole, 64 << 10, P::TooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QString::fromLatin1(c.name), c.content);
        PictureLoader::setMemoryLimit(c.limit);
        for (bool canCrop : {true, false}) {
            TSlide s(size10x15(), brilho(), canCrop);
            s.setFileName(path);
            s.setSelected(true); // ticked before its picture arrived
            s.LoadFile(QSizeF(310, 210), 0);
            EXPECT_TRUE(s.Loaded());
            EXPECT_EQ(s.PictureProblem(), c.problem);
            EXPECT_FALSE(s.Selected());
            EXPECT_FALSE(s.setSelected(true));
            EXPECT_FALSE(s.Selected());
            EXPECT_TRUE(s.RefusalText().startsWith(QStringLiteral("Esta foto não pode ser impressa. ")));
            EXPECT_FALSE(s.Thumbnail().isNull()); // the "no_image" picture
            for (bool whiteBorder : {false, true}) {
                const QString out = dir.file(QStringLiteral("never.jpg"));
                EXPECT_FALSE(s.cropToFile(0, out, whiteBorder));
                EXPECT_FALSE(QFile::exists(out));
            }
        }
    }
    PictureLoader::setMemoryLimit(qint64(1024) << 20);
}
