// The main window: the header's session data and send-queue state, opening tabs through the
// registry of windows, the guarded close and the icons that follow the style.
#include "LvError.h"
#include "ModalAnswerer.h"
#include "SendQueueState.h"
#include "TestSupport.h"
#include "uAppearance.h"
#include "uMain.h"
#include "uStyle.h"
#include "uTabControl.h"
#include "uTools.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Send-queue state whose pending count, sending flag and number of send-manager requests are plain
// fields; a test sets and reads them, and the window sees them only through the TSendQueueState
// interface.
class FakeQueue : public TSendQueueState
{
public:
    int count = 0;
    bool sending = false;
    int shown = 0;

    int pendingCount() const override { return count; }
    bool anySending() const override { return sending; }
    void showSendManager() override { ++shown; }
    // Sets the count and emits pendingCountChanged so a connected window updates at once.
    // Assigning count directly, as the close test does before any window exists, emits nothing.
    void changeCount(int c)
    {
        count = c;
        emit pendingCountChanged(c);
    }
};

// The average brightness (0..255) of a picture's opaque pixels.
int brightness(const QPixmap &pm)
{
    // Converting to ARGB32 gives every pixel an alpha channel qAlpha can read, whatever format the
    // pixmap had.
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Only near-opaque pixels (alpha above 200) count, so the transparent area around an
            // icon does not pull the average toward black.
            if (qAlpha(p) > 200) {
                sum += (qRed(p) + qGreen(p) + qBlue(p)) / 3;
                ++n;
            }
        }
    // When no pixel qualifies, as with a fully transparent pixmap, the result is -1.
    return n ? int(sum / n) : -1;
}

// A double click as the window system delivers it: press, release, press, double click, release.
void doubleClick(QWidget *w)
{
    // Every event lands on the widget's centre, so the whole sequence reaches the same button.
    const QPoint at = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    // The double-click event is built by hand and delivered synchronously with sendEvent, between
    // the second press and its release, the same order a real double click produces.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// Each test gets a temporary program folder, the queue, counters for the shell callbacks, and
// every tab the registered factories built, in order, with the context each one received.
struct MainWindowTest : ::testing::Test
{
    TempProgramFolder folder;
    FakeQueue queue;
    int terminated = 0;
    int sessionsClosed = 0;
    QList<TTabType> made;
    QList<TTabContext> contexts;

    MainWindowTest()
    {
        installStyleHooks();
        // Each factory records its kind and context and returns a bare QWidget, so the order of
        // `made` shows which button or menu action opened which kind.
        for (TTabType kind : {TTabType::ttMeusPedidos, TTabType::ttImprDigital, TTabType::ttGrandesForm,
                              TTabType::ttPedidosLocais})
            registerTabFactory(kind, [this, kind](const TTabContext &c) {
                made << kind;
                contexts << c;
                return new QWidget;
            });
        unregisterTabFactory(TTabType::ttEncadern); // a kind whose window does not exist yet
    }
    // All five kinds are unregistered, including ones a test registers itself, so no factory
    // capturing this fixture outlives it into the next test.
    ~MainWindowTest() override
    {
        for (TTabType kind : {TTabType::ttMeusPedidos, TTabType::ttImprDigital, TTabType::ttGrandesForm,
                              TTabType::ttEncadern, TTabType::ttPedidosLocais})
            unregisterTabFactory(kind);
    }

    // The callbacks report back into the fixture's counters; the customer code and name are fixed
    // strings the header test compares against.
    TShellServices services()
    {
        TShellServices s;
        s.customerCode = [] { return QStringLiteral("004217"); };
        s.customerName = [] { return QStringLiteral("Foto Estúdio Aurora"); };
        s.closeSession = [this] { ++sessionsClosed; };
        s.terminateApplication = [this] { ++terminated; };
        // The window keeps a pointer to the fixture's queue. The fixture's members are destroyed
        // after the test body, so the queue outlives every TfMain a test builds.
        s.sendQueue = &queue;
        return s;
    }
};

} // namespace

TEST_F(MainWindowTest, HeaderShowsTheSessionTheVersionAndTheQueue)
{
    {
        // The window lives in an inner block, so its destruction, and the closeSession call it
        // makes, happen before the check after the block.
        TfMain main(services());
        main.show();
        EXPECT_EQ(main.labelCodigo()->text(), QStringLiteral("004217"));
        EXPECT_EQ(main.labelNome()->text(), QStringLiteral("Foto Estúdio Aurora"));
        EXPECT_EQ(main.lblVersao()->text(), QStringLiteral("Versão 3.1.1"));
        // The initial count comes from pendingCount, which is 0 here.
        EXPECT_EQ(main.btnSendManager()->countText(), QStringLiteral("0"));

        // changeCount emits pendingCountChanged, so the button text follows without any event
        // processing.
        queue.changeCount(3);
        EXPECT_EQ(main.btnSendManager()->countText(), QStringLiteral("3"));
        // The signal is emitted directly on the queue to drive the window's indicator; the colour
        // is checked only while the indicator is on.
        emit queue.indicatorChanged(true, QColor(0, 128, 0));
        EXPECT_TRUE(main.sendIndicatorOn());
        EXPECT_EQ(main.sendIndicatorColor(), QColor(0, 128, 0));
        emit queue.indicatorChanged(false, QColor(255, 0, 0));
        EXPECT_FALSE(main.sendIndicatorOn());

        // Clicking the send-manager button must call showSendManager exactly once and leave the
        // session open.
        QTest::mouseClick(main.btnSendManager(), Qt::LeftButton);
        EXPECT_EQ(queue.shown, 1);
        EXPECT_EQ(sessionsClosed, 0);
    }
    EXPECT_EQ(sessionsClosed, 1) << "destroying the main window releases the session";

    // A default-constructed window has no services: the code label keeps its initial value and the
    // name stays empty.
    TfMain bare; // no session yet: the initial code
    bare.show();
    EXPECT_EQ(bare.labelCodigo()->text(), QStringLiteral("000000"));
    EXPECT_EQ(bare.labelNome()->text(), QString());
}

TEST_F(MainWindowTest, ButtonsAndMenuOpenTheirKindsAndComposersGetTheirTag)
{
    TfMain main(services());
    main.show();
    // The order of clicks and triggers fixes both the expected order in `made` and the order of
    // the tabs, since each new tab goes at the end.
    QTest::mouseClick(main.btnGrandesForm(), Qt::LeftButton);
    QTest::mouseClick(main.btnImprDigital(), Qt::LeftButton);
    const QList<QAction *> actions = main.menuPedidos()->actions();
    // There are exactly two actions: the first, for the server, opens ttMeusPedidos, and the
    // second, local, opens ttPedidosLocais.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Servidor"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Local"));
    actions[0]->trigger();
    actions[1]->trigger();
    EXPECT_EQ(made, (QList<TTabType>{TTabType::ttGrandesForm, TTabType::ttImprDigital, TTabType::ttMeusPedidos,
                                     TTabType::ttPedidosLocais}));

    TMyTabControl *tabs = main.Tabs();
    ASSERT_EQ(tabs->count(), 4);
    QStringList titles;
    for (int i = 0; i < 4; ++i)
        titles << tabs->tab(i)->Tab()->title();
    // The orders on the server and the local ones are told apart by their titles.
    EXPECT_EQ(titles, (QStringList{"Grandes Formatos", "Impressão Digital", "Meus Pedidos (Servidor)",
                                   "Meus Pedidos (Local)"}));

    // Composers know their tab; order views do not need to.
    EXPECT_EQ(contexts[0].tag, tabs->tab(0)->tag());
    // The form carries the same tag as its TagString property, so both ways of finding the tab
    // agree.
    EXPECT_EQ(tabs->tab(0)->Form()->property("TagString").toString(), tabs->tab(0)->tag());
    // contexts[2] belongs to the ttMeusPedidos tab, the third one opened.
    EXPECT_TRUE(contexts[2].tag.isEmpty());
    // Every factory gets the main window as the owner of what it builds.
    EXPECT_EQ(contexts[0].owner, &main);

    // A composer that stored its order closes its own tab through the strip.
    QPointer<QWidget> composer = tabs->tab(0)->Form();
    // SendCloseTabSignal only queues the request; the tab goes when the strip's TimerTimer runs,
    // called directly here instead of waiting for its timer.
    contexts[0].tabs->SendCloseTabSignal(contexts[0].tag);
    tabs->TimerTimer();
    EXPECT_EQ(tabs->count(), 3);
    // The first tab is removed, and the second composer is still found by its tag, so tags stay
    // valid after another tab is removed.
    EXPECT_NE(tabs->getIndexByTag(contexts[1].tag), -1);
    // The form is freed through deferred deletion, so it is gone only once DeferredDelete events
    // are processed; the QPointer becomes null then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(composer.isNull());
}

TEST_F(MainWindowTest, ADoubleClickOnAButtonOpensOneTab)
{
    TfMain main(services());
    main.show();
    struct Case
    {
        const char *what;
        QPushButton *button;
        TTabType kind;
    };
    const Case cases[] = {
        {"Impressões Digitais", main.btnImprDigital(), TTabType::ttImprDigital},
        {"Grandes Formatos", main.btnGrandesForm(), TTabType::ttGrandesForm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // `made` is cleared for each case, and the tab count is compared with its value before the
        // case, because tabs from the earlier case stay open.
        made.clear();
        const int before = main.Tabs()->count();
        // One double click must open exactly one tab of the button's kind.
        doubleClick(c.button);
        EXPECT_EQ(made, QList<TTabType>{c.kind});
        EXPECT_EQ(main.Tabs()->count(), before + 1);
        // A later single click still opens another one.
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(main.Tabs()->count(), before + 2);
    }
    // For the send-manager button a double click also opens the manager only once.
    int shownBefore = queue.shown;
    doubleClick(main.btnSendManager());
    EXPECT_EQ(queue.shown, shownBefore + 1);
}

TEST_F(MainWindowTest, AKindWithoutItsWindowOrWhoseWindowFailsOpensNoTab)
{
    TfMain main(services());
    main.show();
    // A kind with no factory opens nothing, either from its button or through AddTab, which
    // returns nullptr.
    QTest::mouseClick(main.btnEncadernacao(), Qt::LeftButton);
    EXPECT_EQ(main.AddTab(TTabType::ttEncadern), nullptr);
    EXPECT_EQ(main.Tabs()->count(), 0);

    // Replaces the fixture's factory for this kind with one that throws; the fixture's destructor
    // unregisters it afterwards.
    registerTabFactory(TTabType::ttGrandesForm, [](const TTabContext &) -> QWidget * {
        throw ELumivista(QStringLiteral("Catálogo de produtos indisponível."));
    });
    ModalAnswerer answers;
    // A throwing factory yields nullptr and no tab. The exception's message is shown once in a
    // modal box instead of escaping AddTab.
    EXPECT_EQ(main.AddTab(TTabType::ttGrandesForm), nullptr);
    EXPECT_EQ(main.Tabs()->count(), 0);
    EXPECT_EQ(answers.texts(), QStringList{"Catálogo de produtos indisponível."});
}

TEST_F(MainWindowTest, ClosingFollowsItsFourRules)
{
    const QString tabsOpen = QStringLiteral("Feche todas as abas antes de encerrar.");
    const QString sending = QStringLiteral("É preciso interromper o envio dos pedidos antes de encerrar.");
    const QString waiting =
        QStringLiteral("Existem pedidos ainda não enviados. Deseja realmente encerrar o Lumivista ?");
    struct Case
    {
        const char *name;
        bool tabOpen;
        bool sendingRow;
        int pending;
        QMessageBox::StandardButton answer;
        bool closes;
        QStringList messages;
    };
    // The cases set the order of the rules. An open tab refuses first, even while sending. Next, a
    // row being sent refuses. Then pending rows ask a question, and with nothing pending the
    // window closes without asking. Only an accepted close terminates the application, exactly
    // once.
    const Case cases[] = {
        {"a tab open, queue empty", true, false, 0, QMessageBox::Ok, false, {tabsOpen}},
        {"a tab open while sending", true, true, 2, QMessageBox::Ok, false, {tabsOpen}},
        {"a row being sent", false, true, 2, QMessageBox::Ok, false, {sending}},
        {"rows waiting, cancelled", false, false, 2, QMessageBox::Cancel, false, {waiting}},
        {"rows waiting, confirmed", false, false, 2, QMessageBox::Ok, true, {waiting}},
        {"nothing pending", false, false, 0, QMessageBox::Ok, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        terminated = 0;
        // The queue fields are set before the window exists, so no signal is needed.
        queue.count = c.pending;
        queue.sending = c.sendingRow;
        TfMain main(services());
        main.show();
        if (c.tabOpen)
            main.AddTab(TTabType::ttGrandesForm);
        // The case's answer matters only for the question about waiting rows; the refusal messages
        // are only acknowledged.
        ModalAnswerer answers(c.answer);
        // close() returns whether the close was accepted, and a refused close must leave the
        // window visible.
        EXPECT_EQ(main.close(), c.closes);
        EXPECT_EQ(main.isVisible(), !c.closes);
        EXPECT_EQ(answers.texts(), c.messages);
        EXPECT_EQ(terminated, c.closes ? 1 : 0);
    }
}

TEST_F(MainWindowTest, IconsFollowTheStyleAtOnce)
{
    struct Case
    {
        const char *style;
        const char *suffix;
        bool light; // white icons
        bool sheet;
        QRgb accent;
    };
    // jet comes again last, so the icons are checked after switching back from native, the one
    // style without a style sheet.
    const Case cases[] = {
        {"jet", "_white", true, true, 0xFF87CEEB},
        {"diamond", "_black", false, true, 0xFF808080},
        {"native", "_black", false, false, 0x00000000},
        {"jet", "_white", true, true, 0xFF87CEEB},
    };
    TfMain main(services());
    main.show();
    // A tab is opened so that its header exists; its icon and glow colour must follow each style
    // as well.
    main.AddTab(TTabType::ttGrandesForm);
    const TframeTab *head = main.Tabs()->tab(0)->Tab();
    const QList<QPair<THeaderButton *, QString>> buttons{
        {main.btnPedidos(), "folder"}, {main.btnImprDigital(), "pics"}, {main.btnGrandesForm(), "pic"},
        {main.btnEncadernacao(), "book"}, {main.btnConfig(), "tools"}, {main.btnSendManager(), "cloud"}};

    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        setStyleName(QString::fromLatin1(c.style)); // as the configuration window does
        EXPECT_EQ(getStyleName(), QString::fromLatin1(c.style));
        // Only the styles marked `sheet` install an application style sheet.
        EXPECT_EQ(qApp->styleSheet().isEmpty(), !c.sheet);
        for (const auto &[button, base] : buttons) {
            // The resource name is the base plus the style's suffix, e.g. folder_white under jet.
            EXPECT_EQ(button->iconResource(), base + QLatin1String(c.suffix));
            ASSERT_FALSE(button->iconPixmap().isNull()) << base.toStdString();
            const int b = brightness(button->iconPixmap());
            // The average brightness of opaque pixels separates white icons (above 200) from black
            // ones (below 80).
            EXPECT_TRUE(c.light ? b > 200 : b < 80) << base.toStdString() << " brightness " << b;
        }
        EXPECT_EQ(head->icon().toImage(), loadResourceBitmap(QStringLiteral("pics") + c.suffix).toImage());
        // Compared as rgba, so the alpha counts as well; native's accent is all zero.
        EXPECT_EQ(head->glowColor().rgba(), c.accent);
    }
}

TEST_F(MainWindowTest, KeyboardReachesEveryButtonAndWorksTheTabs)
{
    TfMain main(services());
    main.show();
    // Key events and the window's shortcuts are tested with the window made active first.
    QApplication::setActiveWindow(&main);
    for (THeaderButton *b : {main.btnPedidos(), main.btnImprDigital(), main.btnGrandesForm(),
                             main.btnEncadernacao(), main.btnConfig(), main.btnSendManager()}) {
        // TabFocus is one bit of the focus policy, so the test checks that bit, not an exact
        // policy.
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << b->objectName().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << "the caption fits: " << b->objectName().toStdString();
        EXPECT_GE(b->height(), 42);
    }

    main.btnGrandesForm()->setFocus();
    // Space on the focused button clicks it and opens the ttGrandesForm tab; the ttMeusPedidos tab
    // added next becomes selected, at index 1.
    QTest::keyClick(main.btnGrandesForm(), Qt::Key_Space);
    main.AddTab(TTabType::ttMeusPedidos);
    TMyTabControl *tabs = main.Tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->Selected(), 1);

    QTest::keyClick(&main, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->Selected(), 0) << "Ctrl+Tab moves to the next tab, round to the first";
    // Ctrl+PageUp moves to the previous tab and wraps from 0 to the last, index 1.
    QTest::keyClick(&main, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tabs->Selected(), 1);
    // Ctrl+W closes the selected tab, the orders view, and leaves the first one.
    QTest::keyClick(&main, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tab(0)->Tab()->title(), QStringLiteral("Grandes Formatos"));
}
