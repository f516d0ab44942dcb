// The tab strip: tags from the clock, selection after a close, the deferred close of a composer's
// tab (driven by calling the timer's handler, never by waiting) and tabs made within one
// millisecond.
#include "Clock.h"
#include "TestSupport.h"
#include "uTabControl.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

struct TabsTest : ::testing::Test
{
    // This puts a temporary program folder in place for each test, like the other suites of this
    // program.
    TempProgramFolder folder;
    // The clock stands at 14:07:09.042 on 5 March 2024. It moves only when a test calls advance or
    // set.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42)));
    QWidget host;
    QWidget *strip = new QWidget(&host);
    QWidget *content = new QWidget(&host);
    // tabs is declared after strip and content, so both exist when it is constructed. It is also
    // destroyed before host deletes them.
    TMyTabControl tabs{strip, content};

    TabsTest()
    {
        // The tab control takes its tags from this clock. The destructor clears it again.
        setClock(clock);
        host.resize(800, 400);
        // The heads sit in a strip kHeight pixels tall, and the forms are shown in content just
        // below it.
        strip->setGeometry(0, 0, 800, TframeTab::kHeight);
        content->setGeometry(0, TframeTab::kHeight, 800, 377);
        host.show();
    }
    ~TabsTest() override { setClock(nullptr); }

    // A tab with a window in it, a millisecond after the previous one.
    QPointer<QWidget> addTab(const QString &title)
    {
        // Moving the clock on by 1 ms before each tab gives every tab a different time tag.
        clock->advance(1);
        TMyTab *t = tabs.AddTab(title, QStringLiteral("pics"));
        auto *w = new QWidget;
        w->setObjectName(title);
        // The QPointer lets tests see when closing a tab deletes its form.
        t->setForm(w);
        return w;
    }
    QString tagAt(int i) const { return tabs.tab(i)->tag(); }
    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < tabs.count(); ++i)
            out << tabs.tab(i)->Tab()->title();
        return out;
    }
    void clickClose(int i) { QTest::mouseClick(tabs.tab(i)->Tab()->closeButton(), Qt::LeftButton); }
    // Forms are deleted later. This sends the pending deferred deletions at once, without running
    // an event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(TabsTest, NewTabCarriesTheTimeAsTagAndIsSelected)
{
    clock->set(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42)));
    TMyTab *t = tabs.AddTab(QStringLiteral("Grandes Formatos"), QStringLiteral("pics"));
    // The tag is the time as ddMMyyyy followed by hhmmss and milliseconds: 05 03 2024, 14 07 09
    // and 042 give "05032024140709042".
    EXPECT_EQ(t->tag(), QStringLiteral("05032024140709042"));
    EXPECT_EQ(tabs.Selected(), 0);
    EXPECT_TRUE(t->Tab()->closeButton()->isVisible());
    EXPECT_TRUE(t->Layout()->isVisible());
    // CloseNow stays false until a close signal marks the tab.
    EXPECT_FALSE(t->CloseNow());
}

TEST_F(TabsTest, TwoTabsOfOneKindAreIndependentAndClosingTheFirstSelectsTheSecond)
{
    QPointer<QWidget> first = addTab(QStringLiteral("Grandes Formatos"));
    QPointer<QWidget> second = addTab(QStringLiteral("Grandes Formatos"));
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_NE(tagAt(0), tagAt(1));
    EXPECT_EQ(tabs.Selected(), 1);

    // Heads overlap their neighbour by 12 pixels; the first and the selected show the full edge.
    const TframeTab *h0 = tabs.tab(0)->Tab();
    const TframeTab *h1 = tabs.tab(1)->Tab();
    // Each head starts 12 pixels before its neighbour's right edge.
    EXPECT_EQ(h1->x(), h0->x() + h0->width() - 12);
    EXPECT_TRUE(h0->leftFull());
    EXPECT_TRUE(h1->leftFull());
    // Only the selected head shows its close button.
    EXPECT_FALSE(h0->closeButton()->isVisible());

    // The point (20,10) lies inside head 0, so the click selects it.
    QTest::mouseClick(const_cast<TframeTab *>(h0), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(tabs.Selected(), 0);
    EXPECT_FALSE(tabs.tab(1)->Tab()->leftFull()) << "a head behind its neighbour shows the half edge";
    // Closing the selected first tab selects the one after it, which then becomes index 0.
    clickClose(0);

    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.Selected(), 0);
    EXPECT_EQ(tabs.tab(0)->Form(), second.data());
    EXPECT_EQ(tabs.tab(0)->Tab()->x(), 0) << "the second head moved into the first position";
    flushDeletes();
    EXPECT_TRUE(first.isNull()) << "closing a tab frees its window";
    EXPECT_FALSE(second.isNull());
}

TEST_F(TabsTest, ClosingTheLastOfThreeSelectsTheNewLastAndClosingTheOnlyTabClearsTheStrip)
{
    addTab(QStringLiteral("A"));
    addTab(QStringLiteral("B"));
    addTab(QStringLiteral("C"));
    // Closing the selected last tab selects the new last tab, and only its form is shown.
    clickClose(2);
    EXPECT_EQ(titles(), (QStringList{"A", "B"}));
    EXPECT_EQ(tabs.Selected(), 1);
    EXPECT_TRUE(tabs.tab(1)->Layout()->isVisible());
    EXPECT_FALSE(tabs.tab(0)->Layout()->isVisible());

    const TframeTab *last = tabs.tab(1)->Tab();
    EXPECT_EQ(tabs.baseLine()->x(), last->x() + last->width()) << "the base line starts after the last head";

    clickClose(1);
    clickClose(0);
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_EQ(tabs.Selected(), -1);
    // With no tabs, the base line spans the whole strip, 2 pixels above its bottom.
    EXPECT_EQ(tabs.baseLine()->x(), 0);
    EXPECT_EQ(tabs.baseLine()->width(), strip->width());
    EXPECT_EQ(tabs.baseLine()->y(), strip->height() - 2);
}

TEST_F(TabsTest, CloseSignalsWaitForTheTimerAndTwoCloseTogether)
{
    QPointer<QWidget> a = addTab(QStringLiteral("A"));
    addTab(QStringLiteral("B"));
    QPointer<QWidget> c = addTab(QStringLiteral("C"));

    // A tag no tab carries marks nothing and does not start the close timer.
    tabs.SendCloseTabSignal(QStringLiteral("99999999999999999")); // nobody's tag
    EXPECT_FALSE(tabs.closeTimer()->isActive());

    tabs.SendCloseTabSignal(tagAt(0));
    tabs.SendCloseTabSignal(tagAt(2));
    // Nothing closes inside the event that sent the signals.
    EXPECT_EQ(tabs.count(), 3);
    // A close signal only marks its tab with CloseNow and starts the 250 ms timer. The unmarked
    // middle tab is left alone.
    EXPECT_TRUE(tabs.tab(0)->CloseNow());
    EXPECT_FALSE(tabs.tab(1)->CloseNow());
    EXPECT_TRUE(tabs.closeTimer()->isActive());
    EXPECT_EQ(tabs.closeTimer()->interval(), 250);
    EXPECT_FALSE(a.isNull());

    // A single call closes every marked tab and stops the timer, which leaves "B" selected.
    tabs.TimerTimer(); // the timer fires
    EXPECT_EQ(titles(), QStringList{"B"});
    EXPECT_EQ(tabs.Selected(), 0);
    EXPECT_FALSE(tabs.closeTimer()->isActive());
    flushDeletes();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(c.isNull());
}

TEST_F(TabsTest, TabsMadeWithinOneMillisecondStillActOnThemselves)
{
    // The clock is not advanced between these three tabs, so all of them are made in the same
    // millisecond.
    clock->set(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)));
    TMyTab *first = tabs.AddTab(QStringLiteral("Grandes Formatos"), QStringLiteral("pics"));
    TMyTab *second = tabs.AddTab(QStringLiteral("Grandes Formatos"), QStringLiteral("pics"));
    TMyTab *third = tabs.AddTab(QStringLiteral("Grandes Formatos"), QStringLiteral("pics"));
    const QString t1 = first->tag(), t2 = second->tag(), t3 = third->tag();
    // The first tab takes the clock's own tag. The others get distinct tags of the same
    // 17-character length.
    EXPECT_EQ(t1, QStringLiteral("31122024235959999"));
    for (const QString &t : {t2, t3}) {
        EXPECT_EQ(t.size(), 17);
        EXPECT_NE(t, t1);
    }
    EXPECT_NE(t2, t3);

    // A composer's close signal and a click on a close button reach their own tab only.
    tabs.SendCloseTabSignal(t2);
    tabs.TimerTimer();
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tagAt(0), t1);
    EXPECT_EQ(tagAt(1), t3);
    clickClose(1);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tagAt(0), t1);

    // Later tabs never reuse a tag that was handed out, even with the clock standing still.
    TMyTab *fourth = tabs.AddTab(QStringLiteral("X"), QStringLiteral("pic"));
    EXPECT_NE(fourth->tag(), t2);
    EXPECT_NE(fourth->tag(), t3);
}

TEST_F(TabsTest, SelectionOutOfRangeAndUnknownTagsAreIgnored)
{
    addTab(QStringLiteral("A"));
    addTab(QStringLiteral("B"));
    // The indices -1, 2 (equal to the count) and 99 are all out of range and leave the selection
    // on 1.
    for (int bad : {-1, 2, 99})
        tabs.SelectTab(bad);
    EXPECT_EQ(tabs.Selected(), 1);
    // An unknown tag makes CloseTab and TabClick do nothing, and getIndexByTag returns -1 for it.
    tabs.CloseTab(QStringLiteral("00000000000000000"));
    tabs.TabClick(QStringLiteral("00000000000000000"));
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.Selected(), 1);
    EXPECT_EQ(tabs.getIndexByTag(tagAt(0)), 0);
    EXPECT_EQ(tabs.getIndexByTag(QStringLiteral("x")), -1);
}
