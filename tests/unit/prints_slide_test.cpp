// Digital-print slides: crop fitting, wheel, dragging, turning, the resolution test, the tab strip
// and the print files written for each crop path, on pictures the tests write.
#include "ExifData.h"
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
        int outW, outH; // stored size of the written file
    };
    const Case cases[] = {
        {2400, 1600, 0, 1807, 1204}, // trunc(VertPx) high, trunc(VertPx x 1.5) wide
        {1600, 2400, 0, 1600, 2400}, // width 1600 is not above rounded(HorPx) = 1795: kept
        {1600, 2400, 6, 1204, 1807}, // upright 2400 x 1600: downscaled, then turned back
        {1600, 2400, 8, 1204, 1807},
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
        s.setGeometry(upright / 10, c.w, c.h, sideways ? (c.orientation == 6 ? 90 : 270) : 0);
        if (c.w != c.h)
            s.SelectedPrintSize().setCropRect(QRectF(QPointF(0, 0), upright / 10));
        const QString out = dir.file(QStringLiteral("out.jpg"));
        ASSERT_TRUE(s.cropToFile(0, out, false));
        EXPECT_EQ(readImage(out).size(), QSize(c.outW, c.outH));
        ExifData exif;
        ASSERT_TRUE(exif.load(out));
        EXPECT_EQ(exif.orientation(), c.orientation);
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
    // Upright crop 960 x 640, stored turned back: 640 x 960.
    EXPECT_NEAR(img.width(), 640, 2);
    EXPECT_NEAR(img.height(), 960, 2);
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
