// The send queue's window on the offscreen platform: its table and toolbar, the displays the pool
// manager applies, pause and close, deletion, and the main window following the queue.
#include "LvError.h"
#include "ModalAnswerer.h"
#include "SendQueueTestSupport.h"
#include "uAppearance.h"
#include "uLibClient.h"
#include "uMain.h"
#include "uPoolManager.h"
#include "uSendManager.h"
#include "uSendQueue.h"
#include "uStyle.h"
#include "uTools.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The average brightness (0..255) of a picture's opaque pixels.
int brightness(const QPixmap &pm)
{
    // Converting to ARGB32 makes the alpha test below meaningful for any source format. Only
    // pixels with alpha above 200 count, so a transparent background does not pull the average
    // towards black.
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (const QRgb p = img.pixel(x, y); qAlpha(p) > 200) {
                // Each counted pixel adds the integer mean of its three channels: white
                // (255,255,255) adds 255, and pure red (255,0,0) adds 85.
                sum += (qRed(p) + qGreen(p) + qBlue(p)) / 3;
                ++n;
            }
    // The result is -1 when no pixel is opaque enough. A caller comparing it with 128 then reads
    // that picture as dark.
    return n ? int(sum / n) : -1;
}

// Each test gets a fresh database, the notices the program would have presented, and a count of
// the times the window asked for the main window.
struct SendManagerTest : ::testing::Test
{
    void SetUp() override
    {
        // The presenter that was in place is kept so TearDown can put it back. Until then, every
        // message is appended to notices instead of being shown.
        previous = TLibClient::setPresenter([this](const QString &m) { notices << m; });
    }
    void TearDown() override { TLibClient::setPresenter(previous); }

    // The window with its pool manager left out (the table is loaded by hand).
    std::unique_ptr<TfSendManager> idleWindow()
    {
        TfSendManager::Services s;
        s.showMainWindow = [this] { ++mainShown; };
        auto w = std::make_unique<TfSendManager>(s);
        // Timer1 is what starts the pool manager half a second after construction. Stopping it
        // here keeps the queue idle, so tests can load and change the table themselves.
        w->Timer1()->stop();
        return w;
    }

    // The queue reads its orders from this database, and storePrintOrder writes into it. The last
    // test but two removes its file to make reading fail.
    TempDatabase db;
    TLibClient::Presenter previous;
    QStringList notices;
    int mainShown = 0;
};

// Each status maps to its ordinal as a single digit. Empty text, a leading zero, a negative
// number, an ordinal past the last status or a non-digit all throw ELumivista.
TEST(SendStatus, TextFormsAreTheOrdinals)
{
    const std::pair<TStatusEnviar, const char *> table[] = {
        {seEnviando, "0"}, {seEmPausa, "1"},    {seComErro, "2"},  {seCancelado, "3"},
        {seConectando, "4"}, {seSemConexao, "5"}, {seConcluido, "6"},
    };
    for (const auto &[st, text] : table) {
        EXPECT_EQ(StatusEnviarToString(st), text);
        EXPECT_EQ(StringToStatusEnviar(text), st);
    }
    for (const char *bad : {"", "7", "-1", "01", "x"})
        EXPECT_THROW(StringToStatusEnviar(bad), ELumivista) << bad;
}

TEST_F(SendManagerTest, TheWindowShowsFiveColumnsOfNineWithTheirHeadersAndWidths)
{
    auto w = idleWindow();
    EXPECT_EQ(w->windowTitle(), "Lumivista - Serviço de Envio de Pedidos");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(w->btnEnviar()->text(), "Iniciar");
    EXPECT_EQ(w->btnExcluir()->text(), "Excluir");
    EXPECT_EQ(w->btnParar()->text(), "Parar");
    EXPECT_TRUE(w->btnEnviar()->font().bold());
    EXPECT_EQ(w->lblStatus()->text(), "Status do Serviço");
    EXPECT_EQ(w->Timer1()->interval(), 500);

    // These are the expected headers, widths and visibility, column by column. Columns 5 to 8 are
    // hidden, and their widths are not checked.
    const struct
    {
        const char *header;
        int width;
        bool visible;
    } cols[] = {{"Pedido", 100, true},  {"Tipo", 100, true},   {"Nome Cliente", 204, true},
                {"Arqs.", 48, true},    {"Mensagem", 357, true}, {"Encad.", 56, false},
                {"Status", 100, false}, {"UltTentativa", 100, false}, {"Pedido", 57, false}};
    QTableView *grid = w->grid();
    ASSERT_EQ(grid->model()->columnCount(), 9);
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), cols[c].header);
        EXPECT_EQ(grid->isColumnHidden(c), !cols[c].visible);
        if (cols[c].visible) {
            EXPECT_EQ(grid->columnWidth(c), cols[c].width);
        }
    }
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 21);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(SendManagerTest, ThePoolManagerStartsHalfASecondLaterAndFollowsThePause)
{
    // This window is built without idleWindow, so Timer1 runs and the pool manager is started by
    // it. Right after construction, poolManager() is still null.
    TfSendManager w;
    TfMain main;
    main.setSendQueue(&w.queue());
    EXPECT_EQ(w.queue().poolManager(), nullptr);
    // The status reads "Executando" once Timer1 has started the pool manager, and from then on the
    // timer is no longer active. While running, only "Parar" is on the toolbar.
    ASSERT_TRUE(waitUntil([&] { return w.lblStatus()->text() == "Executando"; }));
    EXPECT_FALSE(w.Timer1()->isActive());
    EXPECT_FALSE(w.btnEnviar()->isVisibleTo(&w));
    EXPECT_FALSE(w.btnExcluir()->isVisibleTo(&w));
    EXPECT_TRUE(w.btnParar()->isVisibleTo(&w));
    EXPECT_EQ(main.btnSendManager()->countText(), "0");

    // A new order whose server cannot be reached: counted, and the indicator turns red.
    storePrintOrder(db, "13122026100000", {100});
    // ExiteUmNovoPedido tells the queue about the stored order. The main window's counter and
    // indicator follow the queue asynchronously, hence the waits.
    w.queue().ExiteUmNovoPedido();
    ASSERT_TRUE(waitUntil([&] { return main.btnSendManager()->countText() == "1"; }));
    ASSERT_TRUE(waitUntil([&] { return main.sendIndicatorOn() && main.sendIndicatorColor() == QColor(255, 0, 0); }));

    // Pausing swaps the toolbar: "Iniciar" and "Excluir" appear and "Parar" goes.
    w.btnPararClick();
    ASSERT_TRUE(waitUntil([&] { return w.lblStatus()->text() == "Em Pausa"; }));
    EXPECT_TRUE(w.btnEnviar()->isVisibleTo(&w));
    EXPECT_TRUE(w.btnExcluir()->isVisibleTo(&w));
    EXPECT_FALSE(w.btnParar()->isVisibleTo(&w));

    w.btnEnviarClick();
    ASSERT_TRUE(waitUntil([&] { return w.lblStatus()->text() == "Executando"; }));
    // After the resume, the row's message moving away from "Aguardando ..." shows that the queue
    // picked the order up again.
    ASSERT_TRUE(waitUntil([&] { return w.queue().model().texto(0, colMensagem) != "Aguardando ..."; }));

    // The end of the program: the pool manager stops, serving its last requests meanwhile.
    w.queue().shutdown();
    EXPECT_EQ(w.lblStatus()->text(), "Interrompido");
    EXPECT_TRUE(w.btnEnviar()->isVisibleTo(&w));
    EXPECT_FALSE(main.sendIndicatorOn());
    EXPECT_EQ(w.queue().model().texto(0, colMensagem), "Envio interrompido pelo usuário.");
    // The main window is detached from the queue before the two locals are destroyed.
    main.setSendQueue(nullptr);
}

TEST_F(SendManagerTest, ClosingWhilePausedAsksAndOnlyHides)
{
    TfSendManager::Services s;
    s.showMainWindow = [this] { ++mainShown; };
    TfSendManager w(s);
    w.show();
    // Not paused: closing hides at once.
    w.close();
    // When the queue is not paused, close() hides the window without asking, and the main window
    // is requested once.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(mainShown, 1);

    // The test waits until Timer1 has made the pool manager, so the pause below acts on a running
    // queue.
    ASSERT_TRUE(waitUntil([&] { return w.queue().poolManager() != nullptr; }));
    w.btnPararClick();
    ASSERT_TRUE(waitUntil([&] { return w.lblStatus()->text() == "Em Pausa"; }));
    const QString question = "O envio automático de pedidos está parado. Deseja realmente manter assim ?";
    // "No" keeps the window open and "Yes" lets it hide. In both cases the question is asked
    // exactly once, and the queue stays paused afterwards.
    for (auto [answer, staysOpen] : {std::pair{QMessageBox::No, true}, std::pair{QMessageBox::Yes, false}}) {
        w.show();
        ModalAnswerer answerer(answer);
        w.close();
        EXPECT_EQ(answerer.texts(), QStringList{question});
        EXPECT_EQ(w.isVisible(), staysOpen);
    }
    EXPECT_TRUE(w.queue().Paused());
    // The count is 2: one request from the first close and one from the close answered "Yes". The
    // close answered "No" made none.
    EXPECT_EQ(mainShown, 2);
}

TEST_F(SendManagerTest, DeletingAsksForASelectionAndAConfirmation)
{
    auto a = storePrintOrder(db, "13122026100000", {100});
    auto b = storePrintOrder(db, "13122026100100", {100}, "José");
    auto w = idleWindow();
    w->queue().loadFilaEnvio();
    ASSERT_EQ(w->queue().pendingCount(), 2);

    // With no row selected, deleting only presents a notice. No confirmation box is opened, and
    // nothing is removed.
    w->btnExcluirClick();
    EXPECT_EQ(notices, QStringList{"Selecione um pedido antes de continuar"});

    w->grid()->selectRow(1);
    {
        ModalAnswerer answerer(QMessageBox::Cancel);
        w->btnExcluirClick();
        EXPECT_EQ(answerer.texts(), QStringList{"Deseja excluir o pedido selecionado."});
    }
    // Cancelling the confirmation leaves both orders in the table and order b's stored status at
    // "N".
    EXPECT_EQ(w->queue().pendingCount(), 2);
    EXPECT_EQ(TPedido(b->IdPedido()).Status(), "N");

    // Row 1 is selected again before the second attempt, which is confirmed with Ok.
    w->grid()->selectRow(1);
    {
        ModalAnswerer answerer(QMessageBox::Ok);
        w->btnExcluirClick();
    }
    // Never registered on the server: cancelled here at once, and gone from the table.
    EXPECT_EQ(TPedido(b->IdPedido()).Status(), "A");
    ASSERT_EQ(w->queue().pendingCount(), 1);
    // The one row left holds order a.
    EXPECT_EQ(w->queue().model().texto(0, colIdPedido), QString::number(a->IdPedido()));
}

TEST_F(SendManagerTest, TheKeyboardWorksTheQueue)
{
    auto a = storePrintOrder(db, "13122026100000", {100});
    auto b = storePrintOrder(db, "13122026100100", {100}, "José");
    auto w = idleWindow();
    w->queue().loadFilaEnvio();
    w->show();
    // On the offscreen platform the window must be made active by hand so that focus and the key
    // clicks below reach it.
    QApplication::setActiveWindow(w.get());

    // Tab walks the visible toolbar buttons and the table, in that order.
    QList<QWidget *> chain;
    // The loop follows the focus chain from the window until it comes back round. It keeps only
    // widgets that Tab would stop at: those accepting Tab focus, visible and enabled.
    for (QWidget *f = w->nextInFocusChain(); f && f != w.get(); f = f->nextInFocusChain())
        if ((f->focusPolicy() & Qt::TabFocus) && f->isVisible() && f->isEnabled())
            chain << f;
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_EQ(chain.last(), w->grid());
    // Each toolbar button is in the chain exactly when it is visible. This holds whichever buttons
    // the idle state shows.
    for (QPushButton *button : {w->btnEnviar(), w->btnExcluir(), w->btnParar()})
        EXPECT_EQ(chain.contains(button), button->isVisible()) << button->text().toStdString();

    // Arrows choose the order, Delete removes it after the confirmation, as "Excluir" does.
    w->grid()->setFocus();
    // Starting on row 0 makes Down land on row 1, which holds order b.
    w->grid()->setCurrentIndex(w->grid()->model()->index(0, 0));
    QTest::keyClick(w->grid(), Qt::Key_Down);
    EXPECT_EQ(w->grid()->currentIndex().row(), 1);
    {
        ModalAnswerer answerer(QMessageBox::Ok);
        // Delete on the table opens the same confirmation as the "Excluir" button. Ok then removes
        // the order in the same way.
        QTest::keyClick(w->grid(), Qt::Key_Delete);
        EXPECT_EQ(answerer.texts(), QStringList{"Deseja excluir o pedido selecionado."});
    }
    EXPECT_EQ(TPedido(b->IdPedido()).Status(), "A");
    ASSERT_EQ(w->queue().pendingCount(), 1);
    EXPECT_EQ(w->queue().model().texto(0, colIdPedido), QString::number(a->IdPedido()));

    // Escape closes the window the way its close button does (it only hides).
    // (The offscreen platform does not give the window back its activation after the box.)
    QApplication::setActiveWindow(w.get());
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Escape goes through the same close path, which requests the main window once.
    EXPECT_EQ(mainShown, 1);
}

TEST_F(SendManagerTest, TheToolbarFollowsTheStyle)
{
    installStyleHooks();
    auto w = idleWindow();
    w->show();
    const auto *logo = w->findChild<QLabel *>(QStringLiteral("imgLogo"));
    ASSERT_NE(logo, nullptr);
    // "jet" comes up twice, so changing from a light style back to the dark one is checked as well
    // as applying it first.
    for (const char *style : {"jet", "diamond", "jet", "native"}) {
        SCOPED_TRACE(style);
        setStyleName(QString::fromLatin1(style));
        const bool dark = QString::fromLatin1(style) == QLatin1String("jet");
        // The logo and the icons are drawn light on the dark style and dark on the light ones.
        EXPECT_EQ(logo->pixmap().toImage(),
                  loadResourceBitmap(dark ? QStringLiteral("logo_white") : QStringLiteral("logo_black")).toImage());
        for (QPushButton *b : {w->btnEnviar(), w->btnExcluir(), w->btnParar(), w->btnTentarAgora()}) {
            // A brightness above 128 counts as a light icon. A blank icon gives -1 and is read as
            // dark.
            const int light = brightness(b->icon().pixmap(16, 16));
            EXPECT_EQ(light > 128, dark) << b->text().toStdString() << " " << light;
            // The bold caption beside its icon is never cut ("Tentar agora").
            if (b->isVisible())
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
    }
}

TEST_F(SendManagerTest, TheMainWindowRefusesToCloseWhileAnOrderIsBeingSent)
{
    storePrintOrder(db, "13122026100000", {100});
    auto w = idleWindow();
    w->queue().loadFilaEnvio();
    TfMain main;
    main.setSendQueue(&w->queue());
    EXPECT_EQ(main.btnSendManager()->countText(), "1");
    // setStatus forces row 0 to seEnviando directly, since the idle window never starts a pool
    // manager to send it.
    w->queue().model().setStatus(0, seEnviando);
    EXPECT_TRUE(w->queue().anySending());
    // FormClose returns false while an order is being sent, and it presents exactly this notice.
    EXPECT_FALSE(main.FormClose());
    EXPECT_EQ(notices, QStringList{"É preciso interromper o envio dos pedidos antes de encerrar."});
    main.setSendQueue(nullptr);
}

TEST_F(SendManagerTest, ADatabaseThatCannotBeReadEndsTheProgramWithItsMessage)
{
    int ended = 0;
    TfSendManager::Services s;
    s.terminateApplication = [&] { ++ended; };
    TfSendManager w(s);
    // The timer is stopped so that no pool manager opens the database before the file is gone.
    w.Timer1()->stop();
    ASSERT_TRUE(QFile::remove(db.databaseFile()));
    w.queue().loadFilaEnvio();
    // The failing load presents one notice: the fixed sentence and a line break, then the detail
    // of the error. It also calls terminateApplication once.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Ocorreu um erro ao abrir o banco de dados.\n")) << notices[0].toStdString();
    EXPECT_EQ(ended, 1);
    // After the failure, Atualizar returns false and the queue holds no orders.
    EXPECT_FALSE(w.queue().Atualizar());
    EXPECT_EQ(w.queue().pendingCount(), 0);
}

TEST_F(SendManagerTest, TheQueueStopsAfterTheApplicationsLoopHasEnded)
{
    // As at the end of the program: the event loop has returned, then the window goes.
    TfSendManager w;
    ASSERT_TRUE(waitUntil([&] { return w.lblStatus()->text() == "Executando"; }));
    // The quit is queued, so exec() starts and then returns at once.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // shutdown still runs to completion after the event loop has returned, and it leaves the queue
    // with no pool manager.
    w.queue().shutdown();
    EXPECT_EQ(w.lblStatus()->text(), "Interrompido");
    EXPECT_EQ(w.queue().poolManager(), nullptr);
}

} // namespace
