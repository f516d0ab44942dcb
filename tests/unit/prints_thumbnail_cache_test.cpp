// The browser's thumbnails kept on disk: found again for the same file, never for a changed one,
// never from a half-written or damaged entry, and the folder kept under its size limit with the
// entries used most recently.
#include "PictureFixtures.h"
#include "TestSupport.h"
#include "ThumbnailCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Tile area and stroke passed to every decode; the area is also part of what the cache matches on,
// so a find with another size misses.
const QSizeF kArea(290, 200);
constexpr double kStroke = 1;

// Sets both the access and modification times to the same exact second and nanosecond; an ASSERT
// failing here leaves only this helper, not the calling test.
void setModified(const QString &path, qint64 seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class ThumbnailCacheTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Fixture cache in a "cache" subfolder of the temporary directory, with a limit of 64 << 20 =
    // 67108864 bytes.
    TThumbnailCache cache{dir.filePath(QStringLiteral("cache")), 64 << 20};

    // Decodes a picture as the browser does and keeps its thumbnail.
    TSlidePicture decodeAndKeep(TThumbnailCache &c, const QString &path)
    {
        // The stamp is taken before decoding, so store can refuse the thumbnail if the file
        // changes during the read, as the test for a picture changed while it was read expects.
        const auto before = TThumbnailCache::stampOf(path);
        EXPECT_TRUE(before);
        const TSlidePicture p = TSlide::readPicture(path, kArea, kStroke);
        EXPECT_TRUE(c.store(path, kArea, *before, p));
        return p;
    }
};

} // namespace

TEST_F(ThumbnailCacheTest, AKeptThumbnailIsFoundWithThePicturesSizeAndOrientation)
{
    const QString pic = writeOrientedJpeg(dir.filePath(QStringLiteral("a.jpg")), asymmetricPicture(600, 400), 6);
    const TSlidePicture decoded = decodeAndKeep(cache, pic);
    const std::optional<TSlidePicture> kept = cache.find(pic, kArea);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->preview);
    // Orientation 6 swaps the sides, so a 600x400 picture is expected as 400x600.
    EXPECT_EQ(QSize(kept->photoWidth, kept->photoHeight), QSize(400, 600));
    EXPECT_EQ(kept->exifOrientation, 6);
    EXPECT_EQ(kept->thumbnail.size(), decoded.thumbnail.size());
    // A small difference is allowed rather than exact pixel equality.
    EXPECT_LT(pictureDistance(kept->thumbnail, decoded.thumbnail), 5);
    // Another tile size is another thumbnail; a new cache object on the same folder finds it.
    EXPECT_FALSE(cache.find(pic, QSizeF(200, 150)));
    // A second object on the same folder and limit sees the entry, so entries outlast the object
    // that stored them.
    TThumbnailCache again(cache.folder(), cache.limit());
    EXPECT_TRUE(again.find(pic, kArea));
}

TEST_F(ThumbnailCacheTest, NotUsedOnceThePictureChanged)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> change;
    };
    const Case cases[] = {
        {"written again with other colours",
         [](const QString &p) { writeJpeg(p, 600, 400, 0, Qt::green, Qt::yellow); }},
        {"its time moved by a nanosecond, same bytes",
         [](const QString &p) {
             const auto s = TThumbnailCache::stampOf(p);
             // With the time set to 1700000000 s and 500 ns, modifiedNs splits into 1700000000 s
             // and 501 ns: one nanosecond later in the same second.
             setModified(p, s->modifiedNs / 1000000000, long(s->modifiedNs % 1000000000 + 1) % 1000000000);
         }},
        {"one byte longer, same time",
         [](const QString &p) {
             const auto s = TThumbnailCache::stampOf(p);
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x", 1);
             f.close();
             // Puts back the original time after the append, so only the size differs.
             setModified(p, s->modifiedNs / 1000000000, long(s->modifiedNs % 1000000000));
         }},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString pic = writeJpeg(dir.filePath(QStringLiteral("c%1.jpg").arg(++k)), 600, 400);
        // 500 ns leaves room for the +1 case to stay within the same second.
        setModified(pic, 1700000000, 500); // a time well inside one second
        decodeAndKeep(cache, pic);
        ASSERT_TRUE(cache.find(pic, kArea));
        c.change(pic);
        EXPECT_FALSE(cache.find(pic, kArea));
        // Read again, the new thumbnail replaces the old entry.
        const TSlidePicture fresh = decodeAndKeep(cache, pic);
        const std::optional<TSlidePicture> kept = cache.find(pic, kArea);
        ASSERT_TRUE(kept);
        EXPECT_LT(pictureDistance(kept->thumbnail, fresh.thumbnail), 5);
    }
}

TEST_F(ThumbnailCacheTest, APictureChangedWhileItWasReadIsNotKept)
{
    const QString pic = writeJpeg(dir.filePath(QStringLiteral("a.jpg")), 600, 400);
    const auto before = TThumbnailCache::stampOf(pic);
    const TSlidePicture p = TSlide::readPicture(pic, kArea, kStroke);
    writeJpeg(pic, 600, 400, 0, Qt::green, Qt::yellow);
    // The stamp from before the rewrite no longer matches the file, so store returns false and
    // nothing is found afterwards.
    EXPECT_FALSE(cache.store(pic, kArea, *before, p));
    EXPECT_FALSE(cache.find(pic, kArea));
}

TEST_F(ThumbnailCacheTest, AHalfWrittenOrDamagedEntryIsNeverUsedAndIsRemoved)
{
    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
    };
    const Case cases[] = {
        {"cut in half", [](QByteArray &b) { b.truncate(b.size() / 2); }},
        {"empty", [](QByteArray &b) { b.clear(); }},
        {"one byte of the thumbnail changed", [](QByteArray &b) { b[b.size() - 100] = char(b[b.size() - 100] ^ 0x10); }},
    };
    const QString pic = writeJpeg(dir.filePath(QStringLiteral("a.jpg")), 600, 400);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Storing again on each pass recreates the entry that the previous case's find removed.
        decodeAndKeep(cache, pic);
        const QString entry = cache.entryPath(pic, kArea);
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        c.damage(bytes);
        // The damaged bytes are written over the entry in place, under the same path the cache
        // computes.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(cache.find(pic, kArea));
        // A failed find also deletes the bad entry from disk.
        EXPECT_FALSE(QFile::exists(entry));
    }
}

TEST_F(ThumbnailCacheTest, PastItsLimitTheEntriesUsedLongestAgoGo)
{
    // Five pictures whose entries take the same room; the limit holds four and a half.
    QStringList pics;
    for (int i = 0; i < 5; ++i)
        pics << writeJpeg(dir.filePath(QStringLiteral("p%1.jpg").arg(i)), 600, 400);
    decodeAndKeep(cache, pics[0]);
    // All five pictures are written with the same arguments, so this one entry's size stands for
    // each of them.
    const qint64 entry = QFile(cache.entryPath(pics[0], kArea)).size();
    ASSERT_GT(entry, 0);
    // A limit of 4.5 entries: with an entry of 10000 bytes it is 45000, enough for four (40000)
    // but not five (50000).
    TThumbnailCache small(dir.filePath(QStringLiteral("small")), entry * 9 / 2);
    for (int i = 0; i < 4; ++i) {
        decodeAndKeep(small, pics[i]);
        // Distinct seconds 1700000000 to 1700000003 give a fixed age order 0, 1, 2, 3; the
        // expectations below rely on the cache ranking entries by these times.
        setModified(small.entryPath(pics[i], kArea), 1700000000 + i, 0); // kept in this order
    }
    // This find must count as a use, leaving pics[1] as the entry used longest ago.
    ASSERT_TRUE(small.find(pics[0], kArea)); // the oldest is used again: now the newest
    decodeAndKeep(small, pics[4]);
    // A fifth entry pushes the total past the limit, so the oldest, pics[1], has to go while
    // pics[0] stays.
    EXPECT_LE(small.bytes(), small.limit());
    EXPECT_TRUE(small.find(pics[0], kArea));
    EXPECT_FALSE(QFile::exists(small.entryPath(pics[1], kArea)));
    for (int i : {2, 3, 4})
        EXPECT_TRUE(small.find(pics[i], kArea)) << i;
}
