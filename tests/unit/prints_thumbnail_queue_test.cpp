// The browser's decode queue: the order in which worker threads take pictures follows what the
// customer asked for and looks at, whatever was queued before; stopping drops what waits.
#include "GatedThumbnails.h"
#include "TestSupport.h"
#include "ThumbnailQueue.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using GatedSource = GatedThumbnails;

TEST(ThumbnailQueue, TickedThenOnScreenThenNearestBelowThenAbove)
{
    auto source = std::make_shared<GatedSource>();
    TThumbnailQueue queue(source, 1, 1);
    GatedSource::OpenAtEnd gate{source};
    std::vector<int> handed;
    queue.setDeliver([&](int index, const TSlidePicture &) { handed.push_back(index); });
    QSignalSpy idle(&queue, &TThumbnailQueue::idle);

    // The screen shows pictures 10 to 14. The single worker is held on a picture it took before
    // the list was queued; then all 30 are queued in list order, as the background pass does.
    queue.setVisible(10, 14);
    queue.add(100, QStringLiteral("100"), QSizeF(100, 100));
    ASSERT_TRUE(source->waitAsked(1));
    for (int i = 0; i < 30; ++i)
        queue.add(i, QString::number(i), QSizeF(100, 100));
    EXPECT_EQ(queue.peekNext(), 10);
    // Ticked meanwhile: 27, then 3. Queued again: nothing changes.
    queue.prefer(27, QStringLiteral("27"), QSizeF(100, 100));
    queue.prefer(3, QStringLiteral("3"), QSizeF(100, 100));
    queue.add(12, QStringLiteral("12"), QSizeF(100, 100));
    EXPECT_EQ(queue.peekNext(), 27);
    source->allow(3);
    ASSERT_TRUE(source->waitAsked(4));
    // The customer scrolls to the end of the list.
    queue.setVisible(25, 29);
    source->allow(100);
    ASSERT_TRUE(idle.wait(10000));
    // Ticked first, then the screen, then below it (nothing), then above it, nearest first.
    const std::vector<int> expected{100, 27, 3, 10, 25, 26, 28, 29, 24, 23, 22, 21, 20, 19, 18, 17,
                                    16, 15, 14, 13, 12, 11, 9, 8, 7, 6, 5, 4, 2, 1, 0};
    EXPECT_EQ(source->asked(), expected);
    EXPECT_EQ(handed.size(), expected.size());
    EXPECT_FALSE(queue.busy());
}

TEST(ThumbnailQueue, StopDropsWhatWaitsAndWhatIsBeingRead)
{
    auto source = std::make_shared<GatedSource>();
    TThumbnailQueue queue(source, 1, 1);
    GatedSource::OpenAtEnd gate{source};
    std::vector<int> handed;
    queue.setDeliver([&](int index, const TSlidePicture &) { handed.push_back(index); });
    for (int i = 0; i < 5; ++i)
        queue.add(i, QString::number(i), QSizeF(100, 100));
    ASSERT_TRUE(source->waitAsked(1));
    EXPECT_EQ(queue.waiting(), 4);
    source->allow(100); // the picture in hand (and maybe more) is read; no result may arrive
    queue.stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(queue.waiting(), 0);
    EXPECT_FALSE(queue.busy());
    // What was dropped can be asked for again.
    QSignalSpy idle(&queue, &TThumbnailQueue::idle);
    queue.add(0, QStringLiteral("0"), QSizeF(100, 100));
    queue.add(3, QStringLiteral("3"), QSizeF(100, 100));
    ASSERT_TRUE(idle.wait(10000));
    EXPECT_EQ(handed, (std::vector<int>{0, 3}));
}

TEST(ThumbnailQueue, PreviewsOfTheScreenFirstThenItsPicturesAndNothingThatScrolledAway)
{
    auto source = std::make_shared<GatedSource>(true);
    TThumbnailQueue queue(source, 1, 1);
    GatedSource::OpenAtEnd gate{source};
    QStringList handed;
    queue.setDeliver([&](int index, const TSlidePicture &p) {
        handed << (p.preview ? QStringLiteral("q%1") : QStringLiteral("d%1")).arg(index);
    });
    QSignalSpy idle(&queue, &TThumbnailQueue::idle);

    // The screen shows 10 to 14; the worker holds the quick step of 12 while the list is queued.
    queue.setVisible(10, 14);
    queue.add(12, QStringLiteral("12"), QSizeF(100, 100));
    ASSERT_TRUE(source->waitSteps(1));
    for (int i = 0; i < 30; ++i)
        queue.add(i, QString::number(i), QSizeF(100, 100));
    // Only a screen above and below the screen is wanted; 27 is ticked far below it.
    queue.keepOnly(5, 19);
    queue.prefer(27, QStringLiteral("27"), QSizeF(100, 100));
    EXPECT_EQ(queue.waiting(), 15);
    source->allow(1000);
    ASSERT_TRUE(idle.wait(10000));
    const QStringList expected = QStringList{
        QStringLiteral("q12"), // then the ticked one, both steps at once
        QStringLiteral("q27"), QStringLiteral("d27"),
        // the screen's previews, then its pictures
        QStringLiteral("q10"), QStringLiteral("q11"), QStringLiteral("q13"), QStringLiteral("q14"),
        QStringLiteral("d10"), QStringLiteral("d11"), QStringLiteral("d12"), QStringLiteral("d13"), QStringLiteral("d14"),
        // previews below, nearest first, then above; then their pictures in the same order
        QStringLiteral("q15"), QStringLiteral("q16"), QStringLiteral("q17"), QStringLiteral("q18"), QStringLiteral("q19"),
        QStringLiteral("q9"), QStringLiteral("q8"), QStringLiteral("q7"), QStringLiteral("q6"), QStringLiteral("q5"),
        QStringLiteral("d15"), QStringLiteral("d16"), QStringLiteral("d17"), QStringLiteral("d18"), QStringLiteral("d19"),
        QStringLiteral("d9"), QStringLiteral("d8"), QStringLiteral("d7"), QStringLiteral("d6"), QStringLiteral("d5")};
    EXPECT_EQ(source->steps(), expected);
    EXPECT_EQ(handed, expected);
    EXPECT_FALSE(queue.busy());
    // A tile that comes near again is read from where it stopped.
    queue.add(3, QStringLiteral("3"), QSizeF(100, 100));
    ASSERT_TRUE(idle.wait(10000));
    EXPECT_EQ(source->steps().mid(expected.size()), (QStringList{QStringLiteral("q3"), QStringLiteral("d3")}));
}
