/*
 * Tests the header-only size probe (getImageSize), the EXIF rotation and orientation readers, the
 * Orientation model and PictureLoader's decoding, thumbnails and refusals, using both hand-built
 * and Qt-encoded files. The builders in the anonymous namespace assemble minimal BMP, GIF, PNG and
 * JPEG headers byte by byte, so that each table case can break exactly one field. Every test
 * writes its files into a TempProgramFolder and checks each case, naming it in the failure output.
 * Tests that change PictureLoader::setMemoryLimit set it back to 1024 MiB at the end, so later
 * tests start from that value.
 */
#include "ExifData.h"
#include "ImageProbe.h"
#include "Orientation.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace Fixture;

namespace {

// Writes "BM", a file size fixed at 1000 whatever the real length, a reserved word, a pixel offset
// of 54 and the info header's size, then width, height, one plane and the bit depth. Width and
// height are qint64 so that a case can pass a negative height (top-down rows) or other
// out-of-range values.
QByteArray bmp(int headerSize, qint64 w, qint64 h, int bits)
{
    QByteArray b("BM");
    putLE32(b, 1000);
    putLE32(b, 0);
    putLE32(b, 54);
    putLE32(b, headerSize);
    // The 12-byte core header stores width and height in 16 bits and the other headers in 32 bits,
    // so with 12 the caller must pass values that fit an int.
    if (headerSize == 12) {
        putLE16(b, int(w));
        putLE16(b, int(h));
        putLE16(b, 1);
        putLE16(b, bits);
    } else {
        putLE32(b, w);
        putLE32(b, h);
        putLE16(b, 1);
        putLE16(b, bits);
    }
    // The 60 zero bytes keep the file longer than the header itself, so only cases cut on purpose
    // (short.bmp) run out of bytes.
    b.append(QByteArray(60, '\0'));
    return b;
}

// Six signature characters, then the width and height as little-endian 16-bit values, then 10 zero
// bytes: 20 bytes in all. short.gif keeps 15 of them, so its size fields are complete, and it is
// still expected to be refused.
QByteArray gif(const char *sig, int w, int h)
{
    QByteArray b(sig);
    putLE16(b, w);
    putLE16(b, h);
    b.append(QByteArray(10, '\0'));
    return b;
}

// The 8-byte signature, a chunk length of 13, "IHDR", then the width and height big-endian, then
// 30 zero bytes: 54 bytes in all. nohdr.png renames the chunk, and short.png is cut to 43 of the
// 54 bytes.
QByteArray png(qint64 w, qint64 h)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    putBE32(b, 13);
    b.append("IHDR");
    putBE32(b, w);
    putBE32(b, h);
    b.append(QByteArray(30, '\0'));
    return b;
}

// The length field counts its own two bytes, so it is payload + 2. A payload of 65533, as in
// bigexif.jpg, gives the largest length that 16 bits hold (65535), which the probe has to skip in
// full.
QByteArray segment(int marker, int payload)
{
    QByteArray b;
    b.append(char(0xFF));
    b.append(char(marker));
    putBE16(b, payload + 2);
    b.append(QByteArray(payload, 'e'));
    return b;
}

// The length is 8 (length 2, precision 1, height 2, width 2, component count 1) plus three bytes
// per component, so the default of 3 components gives 17. Height comes before width, as in a JPEG
// frame header.
QByteArray sof(int marker, int w, int h, int components = 3)
{
    QByteArray b;
    b.append(char(0xFF));
    b.append(char(marker));
    putBE16(b, 8 + 3 * components);
    b.append(char(8));
    putBE16(b, h);
    putBE16(b, w);
    b.append(char(components));
    for (int i = 0; i < components; ++i)
        b.append("\x01\x22\x00", 3);
    return b;
}

const QByteArray kSoi("\xFF\xD8", 2);
// A scan segment with 10 payload bytes; most JPEG cases end with it after the frame header, and
// scanfirst.jpg, which puts it before the frame header, expects refusal.
const QByteArray kSos = segment(0xDA, 10);
const QByteArray kEoi("\xFF\xD9", 2);

// The extension in name takes part in the test: upper- and mixed-case extensions pass, and noext
// is refused even though its content is a valid PNG. Refused cases expect w and h to be 0.
struct ProbeCase
{
    const char *name;
    QByteArray content;
    bool ok;
    int w, h;
};

} // namespace

TEST(ImageProbe, HeaderReadersTable)
{
    TempProgramFolder dir;
    // 200000 fill bytes. onlyff.jpg and soiff.jpg expect the probe to run through them and fail,
    // not to take a fill byte as a marker.
    const QByteArray ffs(200000, char(0xFF));
    // In badsoflen.jpg, only the marker and the high length byte are kept from sof; the length
    // that follows is 12, against 3 components that need 17 (8 + 3 * 3). truncsof.jpg ends just
    // after the width (9 bytes), and truncomp.jpg ends inside the component list (14 of 17).
    // toolarge.jpg and largest.jpg put the accepted width limit between 65500 and 65501.
    // widest.png and impossible.png put the PNG limit at the largest int32_t.
    const ProbeCase cases[] = {
        {"a.bmp", bmp(40, 640, 480, 24), true, 640, 480},
        {"topdown.BMP", bmp(40, 640, -480, 32), true, 640, 480}, // rows stored top-down
        {"zerowide.bmp", bmp(40, 0, 480, 24), false, 0, 0},
        {"negwide.bmp", bmp(40, -640, 480, 24), false, 0, 0},
        {"zerohigh.bmp", bmp(12, 300, 0, 8), false, 0, 0},
        {"core.bmp", bmp(12, 300, 200, 8), true, 300, 200},
        {"v5ish.bmp", bmp(240, 100, 50, 1), true, 100, 50},
        {"v4.bmp", bmp(108, 100, 50, 24), false, 0, 0},
        {"badbits.bmp", bmp(40, 100, 50, 2), false, 0, 0},
        {"nobm.bmp", QByteArray("XX") + bmp(40, 1, 1, 24).mid(2), false, 0, 0},
        {"short.bmp", bmp(40, 640, 480, 24).left(30), false, 0, 0},
        {"a.gif", gif("GIF89a", 320, 240), true, 320, 240},
        {"b.GIF", gif("gif87a", 7, 9), true, 7, 9},
        {"c.gif", gif("GIF90a", 7, 9), false, 0, 0},
        {"short.gif", gif("GIF89a", 7, 9).left(15), false, 0, 0},
        {"zero.gif", gif("GIF89a", 0, 9), false, 0, 0},
        {"a.png", png(4000, 3000), true, 4000, 3000},
        {"nohdr.png", png(1, 1).replace("IHDR", "IDAT"), false, 0, 0},
        {"short.png", png(1, 1).left(43), false, 0, 0},
        {"widest.png", png(0x7FFFFFFF, 1), true, 0x7FFFFFFF, 1},
        {"impossible.png", png(0x80000000LL, 480), false, 0, 0},
        {"zero.png", png(640, 0), false, 0, 0},
        {"base.jpg", kSoi + segment(0xE0, 14) + sof(0xC0, 6000, 4000) + kSos, true, 6000, 4000},
        {"ext.JpEg", kSoi + sof(0xC1, 10, 20, 1) + kSos, true, 10, 20},
        {"bigexif.jpg", kSoi + segment(0xE1, 65533) + segment(0xDB, 130) + sof(0xC0, 5472, 3648) + kSos, true, 5472, 3648},
        {"progressive.jpg", kSoi + segment(0xE0, 14) + sof(0xC2, 1024, 768) + kSos, true, 1024, 768},
        {"scanfirst.jpg", kSoi + segment(0xE0, 14) + kSos + sof(0xC0, 1, 1), false, 0, 0},
        {"eoi.jpg", kSoi + kEoi + sof(0xC0, 1, 1), false, 0, 0},
        {"rst.jpg", kSoi + QByteArray("\xFF\xD3\xFF\x01", 4) + sof(0xC0, 5, 6) + kSos, true, 5, 6},
        // fill bytes before markers and stray bytes between segments, passed over as libjpeg does
        {"fill.jpg", kSoi + QByteArray(7, char(0xFF)) + segment(0xE0, 14) + QByteArray(3, char(0xFF)) + sof(0xC0, 800, 600) + kSos, true, 800, 600},
        {"stray.jpg", kSoi + segment(0xE0, 14) + QByteArray("\x00\x12\x34", 3) + sof(0xC1, 64, 48) + kSos, true, 64, 48},
        // arithmetic coding, sequential and progressive
        {"arith.jpg", kSoi + segment(0xCC, 4) + sof(0xC9, 1920, 1080) + kSos, true, 1920, 1080},
        {"arithprog.jpg", kSoi + sof(0xCA, 33, 44) + kSos, true, 33, 44},
        // frames libjpeg does not decode, and sizes no JPEG can have
        {"lossless.jpg", kSoi + sof(0xC3, 5, 6) + kSos, false, 0, 0},
        {"hierarchical.jpg", kSoi + sof(0xC5, 5, 6) + kSos, false, 0, 0},
        {"zerowide.jpg", kSoi + sof(0xC0, 0, 600) + kSos, false, 0, 0},
        {"zerohigh.jpg", kSoi + sof(0xC2, 800, 0) + kSos, false, 0, 0},
        {"toolarge.jpg", kSoi + sof(0xC0, 65501, 10) + kSos, false, 0, 0},
        {"largest.jpg", kSoi + sof(0xC0, 65500, 65500) + kSos, true, 65500, 65500},
        {"badsoflen.jpg", kSoi + sof(0xC0, 5, 6).left(3) + QByteArray("\x0c\x08\x00\x06\x00\x05\x03", 7) + QByteArray(12, 1) + kSos, false, 0, 0},
        {"nosoi.jpg", QByteArray("\xFF\xD9", 2) + sof(0xC0, 5, 6), false, 0, 0},
        {"truncsof.jpg", kSoi + sof(0xC0, 5, 6).left(9), false, 0, 0},
        {"truncomp.jpg", kSoi + sof(0xC0, 5, 6).left(14), false, 0, 0},
        {"onlyff.jpg", ffs, false, 0, 0},
        {"soiff.jpg", kSoi + ffs, false, 0, 0},
        {"empty.jpg", QByteArray(), false, 0, 0},
        {"a.tif", QByteArray("II*\0", 4) + QByteArray(100, 0), false, 0, 0},
        {"noext", png(5, 5), false, 0, 0},
    };
    for (const ProbeCase &c : cases) {
        const QString path = dir.write(QString::fromLatin1(c.name), c.content);
        // Starting at -7 shows that a refused file has its outputs set to 0, rather than left as
        // they were.
        int32_t w = -7, h = -7;
        EXPECT_EQ(getImageSize(path, w, h), c.ok) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
    }
}

TEST(ImageProbe, MissingFilesAndFoldersGiveZero)
{
    TempProgramFolder dir;
    // A directory named like a picture has to fail the same way a missing file does.
    QDir().mkpath(dir.file(QStringLiteral("folder.jpg")));
    // Starting at 1 shows that a failure resets both outputs to 0.
    int32_t w = 1, h = 1;
    EXPECT_FALSE(getImageSize(dir.file(QStringLiteral("folder.jpg")), w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(getImageSize(dir.file(QStringLiteral("missing.png")), w, h));
    EXPECT_EQ(getImageRotation(dir.file(QStringLiteral("missing.jpg"))), 0);
    EXPECT_EQ(getImageRotation(dir.file(QStringLiteral("folder.jpg"))), 0);
}

TEST(ImageProbe, AgreesWithQtOnEncodedPictures)
{
    TempProgramFolder dir;
    struct Enc { const char *name; const char *format; QSize size; };
    // Real encoder output adds segments and chunks that the hand-built headers lack, and the probe
    // has to agree with QImageReader's size on each of them.
    const Enc encs[] = {
        {"q.jpg", "JPG", {1203, 901}}, {"q.png", "PNG", {77, 1500}},
        {"q.bmp", "BMP", {333, 222}}, {"q.jpeg", "JPEG", {16, 16}},
    };
    for (const Enc &e : encs) {
        QImage img(e.size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = dir.file(QString::fromLatin1(e.name));
        ASSERT_TRUE(img.save(path, e.format));
        int32_t w = 0, h = 0;
        EXPECT_TRUE(getImageSize(path, w, h)) << e.name;
        EXPECT_EQ(QSize(w, h), QImageReader(path).size()) << e.name;
    }
}

TEST(ImageProbe, UprightRotationFromExifOrientation)
{
    TempProgramFolder dir;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString plain = dir.file(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(img.save(plain));
    EXPECT_EQ(getImageRotation(plain), 0) << "no EXIF data";

    // Indexed by the orientation tag. Tags 0 and 9 lie outside EXIF's 1..8 and read as 0, like a
    // file with no EXIF data.
    const int expected[] = {0, 0, 0, 180, 0, 270, 90, 90, 270, 0};
    for (int o = 0; o <= 9; ++o) {
        const QString path = dir.file(QStringLiteral("o%1.jpg").arg(o));
        ASSERT_TRUE(img.save(path));
        ExifData exif;
        exif.setOrientation(o);
        ASSERT_TRUE(exif.saveTo(path));
        // Even out-of-range tags are written and read back unchanged, so a 0 from getImageRotation
        // comes from the mapping and not from a lost tag.
        EXPECT_EQ(ExifData::orientation(path), o);
        EXPECT_EQ(getImageRotation(path), expected[o]) << "orientation " << o;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(getImageSize(path, w, h));
        EXPECT_EQ(QSize(w, h), QSize(64, 48)) << "the probe keeps the stored size";
    }
}

TEST(ImageProbe, MalformedExifReadsAsNoRotation)
{
    TempProgramFolder dir;
    QByteArray bad = kSoi;
    // The TIFF header gives a first-directory offset far beyond the 214-byte payload. The rotation
    // has to fall back to 0 without reading past the segment, and the size probe still has to skip
    // the segment and find the 8 x 8 frame.
    QByteArray payload("Exif\0\0MM\0\x2a\xff\xff\xff\xf0", 14);
    payload.append(QByteArray(200, char(0xAB)));
    bad += QByteArray("\xFF\xE1", 2);
    // The APP1 length counts its own two bytes, as in segment.
    putBE16(bad, payload.size() + 2);
    bad += payload;
    bad += sof(0xC0, 8, 8) + kSos + kEoi;
    const QString path = dir.write(QStringLiteral("bad.jpg"), bad);
    EXPECT_EQ(getImageRotation(path), 0);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(getImageSize(path, w, h));
    EXPECT_EQ(w, 8);
}

TEST(PictureLoader, ThumbnailsAreUprightAndFitTheBox)
{
    TempProgramFolder dir;
    // A landscape picture whose left half is red and right half blue.
    QImage img(1600, 1200, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < 800; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    struct Case { const char *name; int orientation; QSize box; QSize expected; };
    // 1600 x 1200 scaled into 300 x 300 by 0.1875 gives 300 x 225, and the turned tags 6 and 8
    // give 1200 x 1600, so 225 x 300. plain.png is bound by height: 90 / 1200 = 0.075, so 120 x
    // 90. small.jpg scales up by 2.5 to 4000 x 3000.
    const Case cases[] = {
        {"plain.jpg", 0, {300, 300}, {300, 225}},
        {"six.jpg", 6, {300, 300}, {225, 300}},   // turned 90 clockwise: red on top
        {"eight.jpg", 8, {300, 300}, {225, 300}}, // turned 270: red at the bottom
        {"plain.png", 0, {160, 90}, {120, 90}},
        {"small.jpg", 0, {4000, 4000}, {4000, 3000}}, // never smaller than asked when it fits
    };
    for (const Case &c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(img.save(path));
        if (c.orientation) {
            ExifData exif;
            exif.setOrientation(c.orientation);
            ASSERT_TRUE(exif.saveTo(path));
        }
        const QImage t = PictureLoader::uprightThumbnail(path, c.box);
        ASSERT_FALSE(t.isNull()) << c.name;
        EXPECT_EQ(t.size(), c.expected) << c.name;
        // After a quarter turn the red and blue halves lie above one another, so the centre
        // column, sampled 5 pixels in from each edge, crosses both halves.
        const QRgb top = t.pixel(t.width() / 2, 5), bottom = t.pixel(t.width() / 2, t.height() - 5);
        if (c.orientation == 6) {
            EXPECT_GT(qRed(top), 200) << c.name;
            EXPECT_GT(qBlue(bottom), 200) << c.name;
        } else if (c.orientation == 8) {
            EXPECT_GT(qBlue(top), 200) << c.name;
            EXPECT_GT(qRed(bottom), 200) << c.name;
        }
    }
    // Shrink-on-load still gives at least the size asked for.
    const QImage scaled = PictureLoader::decode(dir.file(QStringLiteral("plain.jpg")), QSize(300, 200));
    EXPECT_GE(scaled.width(), 300);
    EXPECT_GE(scaled.height(), 200);
    EXPECT_LE(scaled.width(), 800) << "decoded at a reduced scale";
}

TEST(PictureLoader, DamagedOrMissingPicturesGiveNullImages)
{
    TempProgramFolder dir;
    QFile junk(dir.file(QStringLiteral("junk.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The bytes begin like kSoi followed by a marker, so the file passes a signature check but
    // cannot be decoded.
    junk.write("\xff\xd8\xff\xe0 this is not a picture");
    junk.close();
    EXPECT_TRUE(PictureLoader::uprightThumbnail(junk.fileName(), QSize(100, 100)).isNull());
    EXPECT_TRUE(PictureLoader::decode(dir.file(QStringLiteral("missing.png"))).isNull());
    EXPECT_TRUE(PictureLoader::uprightThumbnail(dir.file(QStringLiteral("missing.jpg")), QSize(9, 9)).isNull());
}

// ---- orientation --------------------------------------------------------------------------------

TEST(PictureOrientation, EveryTagGivesTheUprightPicture)
{
    TempProgramFolder dir;
    // asymmetricPicture is compared by pictureDistance. Below 15 counts as the same picture, and
    // the last loop checks that every wrong orientation gives more than 25.
    const QImage reference = asymmetricPicture(360, 240);
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(testing::Message() << "orientation " << tag);
        // writeOrientedJpeg stores the reference so that applying tag brings it upright.
        const QString path = writeOrientedJpeg(dir.file(QStringLiteral("o%1.jpg").arg(tag)), reference, tag);
        EXPECT_EQ(getImageOrientation(path), tag);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(getImageSize(path, w, h));
        // The probe reports the stored size; Orientation::upright swaps it for the quarter-turn
        // tags, giving back 360 x 240.
        EXPECT_EQ(Orientation::upright(QSize(w, h), tag), reference.size());

        // The stored pixels turned by the model, and the thumbnail every window shows.
        const QImage stored = PictureLoader::decode(path);
        // toUpright and toStored have to undo each other, so this checks both directions against
        // the decoded stored pixels.
        EXPECT_LT(pictureDistance(Orientation::toUpright(stored, tag), reference), 15);
        EXPECT_LT(pictureDistance(Orientation::toStored(reference, tag), stored), 15);
        const QImage thumb = PictureLoader::uprightThumbnail(path, QSize(120, 120));
        // 360 x 240 scaled by 1/3 fits 120 x 120 as 120 x 80.
        EXPECT_EQ(thumb.size(), QSize(120, 80));
        EXPECT_LT(pictureDistance(thumb, reference), 15);
    }
    // The fixture is asymmetric enough: every wrong turn or mirror is far from it.
    for (int tag = 2; tag <= 8; ++tag)
        EXPECT_GT(pictureDistance(Orientation::toUpright(reference, tag), reference), 25) << tag;
}

TEST(PictureOrientation, TagsOutOfRangeCountAsStored)
{
    // normalized maps any tag outside 1..8 to 1, which means the stored pixels are already
    // upright; toUpright then returns the picture unchanged.
    for (int tag : {0, 9, -1, 65535})
        EXPECT_EQ(Orientation::normalized(tag), 1) << tag;
    const QImage img = asymmetricPicture(30, 20);
    EXPECT_EQ(Orientation::toUpright(img, 9), img);
    EXPECT_EQ(Orientation::upright(QSize(30, 20), 0), QSize(30, 20));
}

// ---- damaged and unusable files -----------------------------------------------------------------

TEST(PictureLoader, DamagedAndImpossibleFilesAreRefusedBeforeTheyCanBeUsed)
{
    using P = PictureLoader::Problem;
    TempProgramFolder dir;
    const QByteArray whole = jpegBytes(640, 480);
    const QByteArray progressive = jpegBytes(640, 480, false, true);
    struct Case
    {
        const char *name;
        QByteArray content;
        // Truncated files keep a complete header, so the probe still reports their size, and only
        // decoding finds the damage.
        bool sized;   // the probe answers the header's size
        P problem;    // what decoding finds
    };
    // Each refused case gives a null image, a non-empty problemText and a null thumbnail. Missing
    // and Unreadable come from the files checked after the loop.
    const Case cases[] = {
        {"whole.jpg", whole, true, P::None},
        {"headeronly.jpg", headerOnly(whole), true, P::Damaged},        // no scan
        {"half.jpg", whole.left(whole.size() / 2), true, P::Damaged},  // premature end of data
        {"twothirds.jpg", whole.left(whole.size() * 2 / 3), true, P::Damaged},
        {"progcut.jpg", progressive.left(progressive.size() * 2 / 3), true, P::Damaged},
        {"firstkb.jpg", whole.left(1024), true, P::Damaged},
        {"empty.jpg", QByteArray(), false, P::Empty},
        {"fill.jpg", withFillBytes(whole, 5), true, P::None},
        {"arith.jpg", jpegBytes(640, 480, true), true, P::None},
        {"arithprog.jpg", jpegBytes(640, 480, true, true), true, P::None},
        {"huge.jpg", hugeHeaderJpeg(65500), true, P::Damaged},          // far too short for its size
        {"impossible.png", png(0x80000000LL, 480), false, P::Damaged},
        {"words.jpg", QByteArray("this is no picture at all"), false, P::NotAPicture},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QString::fromLatin1(c.name), c.content);
        int32_t w = 0, h = 0;
        EXPECT_EQ(getImageSize(path, w, h), c.sized);
        // The memory limit is no part of these refusals: even a generous one refuses them.
        PictureLoader::setMemoryLimit(qint64(64) << 30);
        const PictureLoader::Picture p = PictureLoader::load(path, QSize(80, 60));
        EXPECT_EQ(p.problem, c.problem) << PictureLoader::problemText(p.problem).toStdString();
        EXPECT_EQ(p.image.isNull(), c.problem != P::None);
        if (c.problem == P::None) {
            EXPECT_GE(p.image.width(), 80);
            // fill.jpg and the arithmetic-coded files have to decode to the same picture as
            // whole.jpg, not just to some image.
            EXPECT_LT(pictureDistance(p.image, asymmetricPicture(640, 480)), 15);
        } else {
            EXPECT_FALSE(PictureLoader::problemText(p.problem).isEmpty());
            EXPECT_TRUE(PictureLoader::uprightThumbnail(path, QSize(80, 80)).isNull());
        }
    }
    // Set back so that the tests that follow start from 1024 MiB.
    PictureLoader::setMemoryLimit(qint64(1024) << 20);
    EXPECT_EQ(PictureLoader::load(dir.file(QStringLiteral("missing.jpg"))).problem, P::Missing);
    QDir().mkpath(dir.file(QStringLiteral("folder.jpg")));
    EXPECT_EQ(PictureLoader::load(dir.file(QStringLiteral("folder.jpg"))).problem, P::Unreadable);
}

TEST(PictureLoader, TheMemoryLimitCountsTheScaleNeededAndTheProgressiveBuffers)
{
    using P = PictureLoader::Problem;
    TempProgramFolder dir;
    const QString seq = dir.write(QStringLiteral("seq.jpg"), jpegBytes(1600, 1200));
    const QString prog = dir.write(QStringLiteral("prog.jpg"), jpegBytes(1600, 1200, false, true));
    // This local path hides the png builder from here to the end of the test.
    const QString png = dir.file(QStringLiteral("big.png"));
    ASSERT_TRUE(asymmetricPicture(1600, 1200).save(png));
    // A full decode of 1600 x 1200 takes 7.68 MB of pixels; an eighth, 200 x 150, 120 kB.
    EXPECT_EQ(PictureLoader::decodeCost(seq), qint64(1600) * 1200 * 4);
    // Four bytes per pixel: 1600 * 1200 * 4 = 7,680,000. At an eighth (200 x 150), 120,000.
    EXPECT_EQ(PictureLoader::decodeCost(seq, QSize(200, 150)), qint64(200) * 150 * 4);
    // A progressive file keeps all its coefficients whatever the scale (4:2:0: 1.5 x 2 bytes).
    EXPECT_EQ(PictureLoader::decodeCost(prog, QSize(200, 150)),
              qint64(200) * 150 * 4 + (200 * 150 + 2 * 100 * 75) * 64 * 2);
    struct Case
    {
        // A reference is enough, because seq, prog and png outlive the cases array.
        const QString &path;
        QSize atLeast;
        qint64 limit;
        P problem;
    };
    // seq at full size needs 7.68 MB, which is over 1 MiB but under 8 MiB (8,388,608). At an
    // eighth it fits 1 MiB. The PNG costs its full 7.68 MB whatever size is asked for.
    const Case cases[] = {
        {seq, {200, 150}, 1 << 20, P::None},
        {seq, {}, 1 << 20, P::TooLarge},
        {seq, {}, 8 << 20, P::None},
        {prog, {200, 150}, 1 << 20, P::TooLarge},
        {prog, {200, 150}, 8 << 20, P::None},
        {png, {200, 150}, 1 << 20, P::TooLarge}, // Qt's readers decode whole
        {png, {}, 8 << 20, P::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " limit " << c.limit);
        PictureLoader::setMemoryLimit(c.limit);
        EXPECT_EQ(PictureLoader::load(c.path, c.atLeast).problem, c.problem);
    }
    // Set back so that the tests that follow start from 1024 MiB.
    PictureLoader::setMemoryLimit(qint64(1024) << 20);
}
