#include "ExifData.h"
#include "ImageProbe.h"
#include "PictureLoader.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace Fixture;

namespace {

QByteArray bmp(int headerSize, qint64 w, qint64 h, int bits)
{
    QByteArray b("BM");
    putLE32(b, 1000);
    putLE32(b, 0);
    putLE32(b, 54);
    putLE32(b, headerSize);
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
    b.append(QByteArray(60, '\0'));
    return b;
}

QByteArray gif(const char *sig, int w, int h)
{
    QByteArray b(sig);
    putLE16(b, w);
    putLE16(b, h);
    b.append(QByteArray(10, '\0'));
    return b;
}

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

QByteArray segment(int marker, int payload)
{
    QByteArray b;
    b.append(char(0xFF));
    b.append(char(marker));
    putBE16(b, payload + 2);
    b.append(QByteArray(payload, 'e'));
    return b;
}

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
const QByteArray kSos = segment(0xDA, 10);
const QByteArray kEoi("\xFF\xD9", 2);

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
    const QByteArray ffs(200000, char(0xFF));
    const ProbeCase cases[] = {
        {"a.bmp", bmp(40, 640, 480, 24), true, 640, 480},
        {"topdown.BMP", bmp(40, 640, -480, 32), true, 640, -480},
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
        {"a.png", png(4000, 3000), true, 4000, 3000},
        {"nohdr.png", png(1, 1).replace("IHDR", "IDAT"), false, 0, 0},
        {"short.png", png(1, 1).left(43), false, 0, 0},
        {"base.jpg", kSoi + segment(0xE0, 14) + sof(0xC0, 6000, 4000) + kSos, true, 6000, 4000},
        {"ext.JpEg", kSoi + sof(0xC1, 10, 20, 1) + kSos, true, 10, 20},
        {"bigexif.jpg", kSoi + segment(0xE1, 65533) + segment(0xDB, 130) + sof(0xC0, 5472, 3648) + kSos, true, 5472, 3648},
        {"progressive.jpg", kSoi + segment(0xE0, 14) + sof(0xC2, 1024, 768) + kSos, true, 1024, 768},
        {"scanfirst.jpg", kSoi + segment(0xE0, 14) + kSos + sof(0xC0, 1, 1), false, 0, 0},
        {"eoi.jpg", kSoi + kEoi + sof(0xC0, 1, 1), false, 0, 0},
        {"rst.jpg", kSoi + QByteArray("\xFF\xD3\xFF\x01", 4) + sof(0xC0, 5, 6) + kSos, true, 5, 6},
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
        int32_t w = -7, h = -7;
        EXPECT_EQ(getImageSize(path, w, h), c.ok) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
    }
}

TEST(ImageProbe, MissingFilesAndFoldersGiveZero)
{
    TempProgramFolder dir;
    QDir().mkpath(dir.file(QStringLiteral("folder.jpg")));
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

    const int expected[] = {0, 0, 0, 180, 0, 270, 90, 90, 270, 0};
    for (int o = 0; o <= 9; ++o) {
        const QString path = dir.file(QStringLiteral("o%1.jpg").arg(o));
        ASSERT_TRUE(img.save(path));
        ExifData exif;
        exif.setOrientation(o);
        ASSERT_TRUE(exif.saveTo(path));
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
    QByteArray payload("Exif\0\0MM\0\x2a\xff\xff\xff\xf0", 14);
    payload.append(QByteArray(200, char(0xAB)));
    bad += QByteArray("\xFF\xE1", 2);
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
    junk.write("\xff\xd8\xff\xe0 this is not a picture");
    junk.close();
    EXPECT_TRUE(PictureLoader::uprightThumbnail(junk.fileName(), QSize(100, 100)).isNull());
    EXPECT_TRUE(PictureLoader::decode(dir.file(QStringLiteral("missing.png"))).isNull());
    EXPECT_TRUE(PictureLoader::uprightThumbnail(dir.file(QStringLiteral("missing.jpg")), QSize(9, 9)).isNull());
}
