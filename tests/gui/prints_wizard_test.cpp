// The digital-print wizard on the offscreen platform: folders, the browser with its background
// loading and its order, selection, a second size, refused pictures, the summary, rendering afresh
// on every "Enviar" and the stored order.
#include "BrowserLayout.h"
#include "GatedThumbnails.h"
#include "Database.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "ExifData.h"
#include "ModalAnswerer.h"
#include "NewOrderNotice.h"
#include "OrderServerLink.h"
#include "PictureFixtures.h"
#include "OrderRender.h"
#include "SlideTile.h"
#include "ThumbnailCache.h"
#include "uImpressaoDigital.h"
#include "uLibClient.h"
#include "uTabControl.h"
#include "uTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QThread>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace {

// Each test gets a fresh temporary database, a tab control with one tab holding the wizard, and
// global hooks that record presented messages and new-order notices in this fixture instead of
// showing them.
class PrintsWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loaded before the data module and the wizard are created, so both start on the catalog
        // rows this script sets up.
        LocalDatabase::loadScriptFile(QStringLiteral(LV_TEST_DATA_DIR "/catalog_rules.sql"));
        dm = std::make_unique<TdmClient>();
        // dmClient is a global pointer; it is set only while the fixture's data module exists and
        // is cleared in TearDown before the module goes.
        dmClient = dm.get();
        setLoggedInUserCodeProvider([] { return QStringLiteral("CLI0042"); });
        setNewOrderHandler([this] { ++newOrders; });
        // Every message the wizard would show lands in messages, so a test can check that exactly
        // one text was presented or that none was.
        TLibClient::setPresenter([this](const QString &m) { messages << m; });
        tabsArea = std::make_unique<QWidget>();
        contentArea = std::make_unique<QWidget>();
        tabs = std::make_unique<TMyTabControl>(tabsArea.get(), contentArea.get());
        tab = tabs->AddTab(QStringLiteral("Impressão Digital"), QStringLiteral("pic"));
        TTabContext ctx;
        ctx.tag = tab->tag();
        ctx.tabs = tabs.get();
        // The fixture keeps only a raw pointer to the wizard; after setForm it is reached through
        // the tab, and TearDown never deletes it directly.
        wizard = new TfrmImpressaoDigital(ctx);
        tab->setForm(wizard);
        // The viewport width decides the browser's columns (see BrowserLayout::columns below), and
        // the keyboard test needs a shown window to hold focus.
        contentArea->resize(1000, 750);
        contentArea->show();
    }
    void TearDown() override
    {
        // The tab control, and with it the wizard, goes first while the hooks still point at this
        // fixture, so anything presented during destruction still has a live target; only then are
        // the hooks cleared, so a later test never calls into a destroyed fixture.
        tabs.reset();
        dmClient = nullptr;
        setLoggedInUserCodeProvider(nullptr);
        setNewOrderHandler(nullptr);
        TLibClient::setPresenter(nullptr);
    }
    // Fills the four choices the configuration page requires; manual picks crop index 0, and false
    // picks index 1, the crop the summary later names "Minilab".
    void choose(bool manual)
    {
        wizard->edtNome()->setText(QStringLiteral("Maria"));
        wizard->edtFone()->setText(QStringLiteral("11999"));
        wizard->cbTamanhos()->setCurrentIndex(wizard->cbTamanhos()->findText(QStringLiteral("10x15")));
        wizard->cbEspecPapel()->setCurrentIndex(wizard->cbEspecPapel()->findText(QStringLiteral("Brilho")));
        wizard->cbCrop()->setCurrentIndex(manual ? 0 : 1);
    }
    // Goes to the selection page and runs the browser's background pass at once instead of waiting
    // for its timer. It returns nullptr, with a recorded failure, when no browser was made.
    TfBrowser *enterSelection()
    {
        wizard->btnConfigPed()->click();
        TfBrowser *b = wizard->browser();
        EXPECT_TRUE(b);
        if (!b)
            return nullptr;
        // The spy exists before timerTimer(), so a pass that finishes synchronously is still seen
        // and no wait is needed; otherwise it waits up to 60 seconds.
        QSignalSpy done(b, &TfBrowser::loadingFinished);
        b->timerTimer();
        if (done.isEmpty()) {
            EXPECT_TRUE(done.wait(60000));
        }
        return b;
    }
    // A click on a part of a tile of the browser, as the customer would make it.
    static void clickPart(TfBrowser *b, TSlideTile *t, TTilePart part)
    {
        // A null point means the part is not shown on that tile; the ASSERT then returns only from
        // this helper, and the calling test goes on.
        const QPoint at = b->lista()->partPoint(b->lista()->indexOf(t), part);
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(b->lista()->viewport(), Qt::LeftButton, {}, at);
    }
    int storedOrders()
    {
        // count(*) yields one row, so a single next() places the query on it.
        return dbRead([](DbConnection &c) {
            DbQuery q = c.query(QStringLiteral("select count(*) from PEDIDOS"), {});
            q.next();
            return q.value(0).toInt();
        });
    }
    // The order folders under temp/.
    QStringList orderFolders() const
    {
        // Only subfolders count, without "." and ".."; loose files under temp/ are ignored.
        return QDir(db.file(QStringLiteral("temp"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Declared first, so it is built before, and destroyed after, every other member, including
    // the wizard torn down through tabs.
    TempDatabase db;
    std::unique_ptr<TdmClient> dm;
    std::unique_ptr<QWidget> tabsArea, contentArea;
    std::unique_ptr<TMyTabControl> tabs;
    // Both pointers are owned through the tab control and are never freed by the fixture.
    TMyTab *tab = nullptr;
    TfrmImpressaoDigital *wizard = nullptr;
    QStringList messages;
    int newOrders = 0;
};

} // namespace

TEST_F(PrintsWizard, ConfigurationPageRefusesIncompleteChoicesWithGlows)
{
    // Nothing is filled yet: the page stays put and the three empty choices glow, without any
    // presented message.
    wizard->btnConfigPed()->click();
    EXPECT_EQ(wizard->currentPage(), TfrmImpressaoDigital::pgConfiguracoes);
    EXPECT_TRUE(glowOn(wizard->cbTamanhos()));
    EXPECT_TRUE(glowOn(wizard->lboxDiretorio()));
    EXPECT_TRUE(glowOn(wizard->cbCrop()));
    EXPECT_TRUE(messages.isEmpty());

    const QString folder = db.file(QStringLiteral("fotos"));
    writeJpeg(folder + QStringLiteral("/a.jpg"), 600, 400);
    wizard->addFolder(folder);
    // A file path resolves to its folder, already listed, so one message is presented and the list
    // keeps one entry.
    wizard->addFolder(folder + QStringLiteral("/a.jpg")); // a file: its folder, already listed
    EXPECT_EQ(messages, QStringList{QStringLiteral("Diretório já está selecionado.")});
    EXPECT_EQ(wizard->lboxDiretorio()->count(), 1);

    wizard->edtNome()->setText(QString(60, QLatin1Char('x')));
    // setText alone does not trim; the length rule runs on textEdited, cutting 60 characters to
    // 50.
    emit wizard->edtNome()->textEdited(wizard->edtNome()->text());
    EXPECT_EQ(wizard->edtNome()->text().size(), 50);
    // Spaces and the dash survive; a 15-digit run keeps its first 11 digits: 119999988887777
    // becomes 11999998888.
    for (const auto &[typed, kept] : {std::pair{"11 99999-0000", "11 99999-0000"}, std::pair{"119999988887777", "11999998888"}}) {
        wizard->edtFone()->setText(QString::fromLatin1(typed));
        emit wizard->edtFone()->textEdited(wizard->edtFone()->text());
        EXPECT_EQ(wizard->edtFone()->text(), QString::fromLatin1(kept)) << typed;
    }

    choose(true);
    // With the manual crop the height box is locked at 102, the same figure passed as the first
    // dimension of the 10x15 TTamanhos built in later tests.
    EXPECT_FALSE(wizard->spbAltura()->isEnabled());
    EXPECT_EQ(wizard->spbAltura()->value(), 102);
    wizard->btnConfigPed()->click();
    EXPECT_EQ(wizard->currentPage(), TfrmImpressaoDigital::pgSelecao);
    ASSERT_TRUE(wizard->browser());
    // Back to the first page frees the browser and its slides.
    QPointer<TfBrowser> b = wizard->browser();
    b->btnVoltar()->click();
    EXPECT_FALSE(wizard->browser());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(b);
    EXPECT_EQ(wizard->currentPage(), TfrmImpressaoDigital::pgConfiguracoes);
}

TEST_F(PrintsWizard, EmptyFoldersShowTheHeaderInsteadOfAMessage)
{
    // The folder holds only a dot-named file, so it counts as having no pictures.
    db.write(QStringLiteral("vazia/.oculta.jpg"), "x");
    wizard->addFolder(db.file(QStringLiteral("vazia")));
    choose(true);
    wizard->btnConfigPed()->click();
    ASSERT_TRUE(wizard->browser());
    ASSERT_EQ(wizard->browser()->headers().size(), 1u);
    const TBrowserHeader &header = wizard->browser()->headers()[0];
    EXPECT_EQ(header.text, QStringLiteral("Não foram encontradas imagens."));
    // The header spans the column area that BrowserLayout computes for the current viewport width:
    // x from c.x0, width c.R, at y 20 and height 35.
    const auto c = BrowserLayout::columns(wizard->browser()->lista()->viewport()->width(), 200);
    ASSERT_GE(c.n, 1);
    EXPECT_EQ(header.geometry, QRect(int(c.x0), 20, int(c.R), 35));
    EXPECT_TRUE(wizard->browser()->tiles().empty());
    // With no tiles there is nothing to select, so going on is refused with a message and the page
    // stays.
    wizard->browser()->btnAvancar()->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Selecione uma imagem antes de prosseguir.")});
    EXPECT_EQ(wizard->currentPage(), TfrmImpressaoDigital::pgSelecao);
}

TEST_F(PrintsWizard, TheConfigurationIsFilledAndLeftFromTheKeyboard)
{
    writeJpeg(db.file(QStringLiteral("fotos/a.jpg")), 800, 600);
    wizard->addFolder(db.file(QStringLiteral("fotos")));
    // Key clicks only move focus inside the active window, so the content area is made active
    // first.
    QApplication::setActiveWindow(contentArea.get());
    wizard->edtNome()->setFocus();
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto tab = [&] { QTest::keyClick(focused(), Qt::Key_Tab); };
    // A list is chosen with the arrow keys.
    const auto pick = [&](QComboBox *c, const QString &text) {
        ASSERT_EQ(focused(), c);
        // At most count + 1 presses, so a text absent from the list ends the loop instead of
        // spinning; a failed ASSERT here returns only from the lambda.
        for (int guard = 0; c->currentText() != text && guard < c->count() + 1; ++guard)
            QTest::keyClick(c, Qt::Key_Down);
        EXPECT_EQ(c->currentText(), text);
    };

    QTest::keyClicks(focused(), QStringLiteral("Maria"));
    tab();
    QTest::keyClicks(focused(), QStringLiteral("11999"));
    tab();
    pick(wizard->cbTamanhos(), QStringLiteral("10x15"));
    tab();
    pick(wizard->cbEspecPapel(), QStringLiteral("Brilho"));
    tab();
    pick(wizard->cbCrop(), QStringLiteral("Manual"));
    // Then the folders and their buttons, and last the button that goes on.
    QList<QWidget *> rest;
    // The guard of 10 stops a broken tab order from looping forever; the ASSERT below then reports
    // it.
    for (int guard = 0; focused() != wizard->btnConfigPed() && guard < 10; ++guard) {
        tab();
        rest << focused();
    }
    ASSERT_EQ(focused(), wizard->btnConfigPed());
    EXPECT_EQ(rest.first(), wizard->lboxDiretorio());
    // Exactly five stops lie between the crop box and the button that goes on.
    EXPECT_EQ(rest.size(), 5) << "the folder list, Adicionar, Remover, Limpar, Escolher";
    EXPECT_EQ(wizard->edtNome()->text(), QStringLiteral("Maria"));
    EXPECT_EQ(wizard->edtFone()->text(), QStringLiteral("11999"));

    // Space activates the focused button, which is btnConfigPed by now.
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(wizard->currentPage(), TfrmImpressaoDigital::pgSelecao);
    ASSERT_TRUE(wizard->browser());
    // Manual crops: the gestures are said under the pictures.
    EXPECT_TRUE(wizard->dicaRecorte()->isVisibleTo(wizard));
    EXPECT_EQ(wizard->dicaRecorte()->text(),
              QStringLiteral("Recorte manual: Ctrl+arrastar move o recorte; Ctrl+roda do mouse muda o seu tamanho."));
    // The hint for manual crops lies below the browser, not over it.
    EXPECT_GT(wizard->dicaRecorte()->y(), wizard->browser()->y());
}

TEST_F(PrintsWizard, ComposeRenderAndFindTheOrderWithItsFiles)
{
    const QString a = db.file(QStringLiteral("fotos/viagem"));
    const QString b = db.file(QStringLiteral("fotos/festa"));
    writeJpeg(a + QStringLiteral("/Praça (1).jpg"), 2400, 1600);
    writeJpeg(a + QStringLiteral("/deitada.jpg"), 2400, 1600, 6);
    writeJpeg(a + QStringLiteral("/c.jpg"), 1600, 2400);
    // A text file with a picture name: listed and shown, but refused.
    db.write(QStringLiteral("fotos/viagem/d.jpg"), "not a picture");
    writeJpeg(b + QStringLiteral("/e.jpg"), 3000, 2000);
    wizard->addFolder(a);
    wizard->addFolder(b);
    choose(true);
    TfBrowser *browser = enterSelection();
    ASSERT_TRUE(browser);
    const auto &all = browser->tiles();
    ASSERT_EQ(all.size(), 5u);
    // In name order: c, d, deitada, Praça (1), then e of the second folder.
    auto named = [&](const QString &name) {
        for (TSlideTile *t : all)
            if (QFileInfo(t->FileName()).fileName() == name)
                return t;
        return static_cast<TSlideTile *>(nullptr);
    };
    std::vector<TSlideTile *> tiles{named(QStringLiteral("Praça (1).jpg")), named(QStringLiteral("deitada.jpg")),
                                    named(QStringLiteral("c.jpg")), named(QStringLiteral("d.jpg")),
                                    named(QStringLiteral("e.jpg"))};
    for (TSlideTile *t : tiles)
        ASSERT_TRUE(t);
    // Tiles follow their folders, so the second folder's only picture is last.
    EXPECT_EQ(all[4], tiles[4]);
    for (TSlideTile *t : tiles)
        EXPECT_TRUE(t->Loaded()) << t->FileName().toStdString();
    // The file count includes the refused file: 5, not 4.
    EXPECT_EQ(browser->lblQtdArq()->text(), QStringLiteral("5"));
    // "d.jpg" is no picture: shown, counted as refused, never ticked.
    EXPECT_TRUE(tiles[3]->Refused());
    EXPECT_EQ(browser->lblQtdRecusadas()->text(), QStringLiteral("1"));
    ASSERT_EQ(browser->headers().size(), 2u);
    // The second folder's header lies below every tile of the first folder.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(browser->headers()[1].geometry.y(), browser->lista()->tileRect(i).bottom());
    EXPECT_EQ(tiles[1]->slide().Orientation(), 90);

    // Nothing selected yet.
    browser->btnAvancar()->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Selecione uma imagem antes de prosseguir.")});
    messages.clear();

    // Select by clicking the cover; the crop and the star show.
    clickPart(browser, tiles[0], TTilePart::Cover);
    clickPart(browser, tiles[1], TTilePart::Cover);
    clickPart(browser, tiles[3], TTilePart::Cover); // refused: stays unticked
    // Set directly rather than by a click; the counters still include it.
    tiles[4]->setSelected(true);
    EXPECT_TRUE(tiles[0]->Selected());
    EXPECT_FALSE(tiles[3]->Selected());
    // A ticked tile swaps its cover part for the star, so a second cover click would find no
    // point.
    EXPECT_TRUE(tiles[0]->shows(TTilePart::StarOn));
    EXPECT_FALSE(tiles[0]->shows(TTilePart::Cover));
    // A second size on the first picture, and one more copy of its first entry.
    tiles[0]->choosePrintSize = [](QWidget *) {
        return std::make_optional(std::make_pair(
            TTamanhos(11, QStringLiteral("15x21"), 152, 216, 300, 8, 0, 0, 0, 0, QStringLiteral("I"), QStringLiteral("I")),
            TAcabamento(2, QStringLiteral("Fosco"), QStringLiteral("I"))));
    };
    clickPart(browser, tiles[0], TTilePart::AddTab);
    ASSERT_EQ(tiles[0]->slide().PrintSizes().size(), 2u);
    EXPECT_TRUE(tiles[0]->shows(TTilePart::TabClose));
    // Back to the first entry, so the copies click below adds to 10x15, not to the new 15x21.
    tiles[0]->SelectTab(0);
    clickPart(browser, tiles[0], TTilePart::CopiesPlus);
    EXPECT_EQ(tiles[0]->slide().PrintSizes()[0].Copias(), 2);
    EXPECT_EQ(browser->lblQtdSel()->text(), QStringLiteral("3"));
    // Three ticked tiles; copies 2 + 1 for Praça's two entries, plus 1 for deitada and 1 for e,
    // give 5.
    EXPECT_EQ(browser->lblQtdCopias()->text(), QStringLiteral("5"));

    browser->btnAvancar()->click();
    ASSERT_EQ(wizard->currentPage(), TfrmImpressaoDigital::pgFinalizar);
    TfResumoPedido *resumo = wizard->resumo();
    ASSERT_TRUE(resumo);
    QTableWidget *grid = resumo->gridResumo();
    // One row per size and paper: 10x15 Brilho holds 3 pictures and 4 copies (2 + 1 + 1), 15x21
    // Fosco the other entry.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("10x15"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("3"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("4"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("15x21"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Fosco"));

    resumo->edtObservacao()->setPlainText(QString(200, QLatin1Char('o')));
    // 200 typed characters keep 162, and the stored order below keeps 162 as well.
    EXPECT_EQ(resumo->edtObservacao()->toPlainText().size(), 162);
    // The spy exists before the click; the button stays disabled while the render runs, and the
    // signal carries the new order's id, or 0 on failure.
    QSignalSpy finished(resumo, &TfResumoPedido::gravarFinished);
    resumo->btnGravar()->click();
    EXPECT_FALSE(resumo->btnGravar()->isEnabled());
    ASSERT_TRUE(finished.wait(120000));
    const int id = finished.first().first().toInt();
    ASSERT_GT(id, 0) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(newOrders, 1);
    EXPECT_TRUE(tab->CloseNow());

    const TPedido pedido(id);
    EXPECT_EQ(pedido.Nome(), QStringLiteral("Maria"));
    EXPECT_EQ(pedido.Status(), QStringLiteral("N"));
    EXPECT_EQ(pedido.Observacao().size(), 162);
    ASSERT_EQ(pedido.Itens().size(), 4u);
    QStringList names;
    for (const auto &item : pedido.Itens()) {
        const QString file = item->PathArq() + item->NomeArq();
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_TRUE(item->PathArq().startsWith(pedido.PathArq()));
        names << item->NomeArq();
    }
    // Each name is copies, size, paper, a running number and the source name with ç made c and the
    // space made _: Praça's 10x15 entry with 2 copies is number 2, its 15x21 entry number 3.
    EXPECT_EQ(names, (QStringList{QStringLiteral("1_10x15_Brilho_1_deitada.jpg"),
                                  QStringLiteral("2_10x15_Brilho_2_Praca_(1).jpg"),
                                  QStringLiteral("1_15x21_Fosco_3_Praca_(1).jpg"),
                                  QStringLiteral("1_10x15_Brilho_4_e.jpg")}));
    // The turned picture is written upright, and its EXIF data says so.
    const QString turned = pedido.Itens()[0]->PathArq() + pedido.Itens()[0]->NomeArq();
    EXPECT_EQ(ExifData::orientation(turned), 1);
    QImageReader r(turned);
    // With auto-transform off, the size read is the stored one, not one turned by a tag.
    r.setAutoTransform(false);
    // A portrait crop kept at full size, stored as it is seen.
    EXPECT_LT(r.size().width(), r.size().height());
    // The upright width of the turned 2400 x 1600 picture is 1600, and the stored file is 1599
    // wide.
    EXPECT_EQ(r.size().width(), 1599);
}

TEST_F(PrintsWizard, MinilabAsksAboutWhiteBordersAndABrokenPictureIsRefusedBeforeItCanBeOrdered)
{
    const QString a = db.file(QStringLiteral("fotos"));
    writeJpeg(a + QStringLiteral("/a.jpg"), 3000, 2000);
    db.write(QStringLiteral("fotos/b.jpg"), "broken");
    wizard->addFolder(a);
    choose(false);
    TfBrowser *browser = enterSelection();
    ASSERT_TRUE(browser);
    ASSERT_EQ(browser->tiles().size(), 2u);
    // Without manual crops the selected size offers no crop.
    EXPECT_FALSE(browser->tiles()[0]->slide().SelectedPrintSize().CanCrop());
    EXPECT_TRUE(browser->tiles()[1]->Refused());
    EXPECT_EQ(browser->lblQtdRecusadas()->text(), QStringLiteral("1"));
    EXPECT_FALSE(wizard->dicaRecorte()->isVisibleTo(wizard)) << "no crop gestures without manual crops";
    // Select-all ticks only the good picture; the refused one stays out of the count.
    browser->btnSelectAllClick();
    EXPECT_EQ(browser->lblQtdSel()->text(), QStringLiteral("1"));
    browser->btnAvancar()->click();
    TfResumoPedido *resumo = wizard->resumo();
    ASSERT_TRUE(resumo);

    {
        // Answers No to any modal box in this scope and records its text: one question is asked,
        // and after No nothing is rendering and the button is enabled again.
        ModalAnswerer no(QMessageBox::No);
        resumo->btnGravarClick();
        ASSERT_EQ(no.texts().size(), 1);
        EXPECT_TRUE(no.texts()[0].startsWith(QStringLiteral("Você selecionou o recorte \"Minilab\"")));
        EXPECT_FALSE(resumo->rendering());
        EXPECT_TRUE(resumo->btnGravar()->isEnabled());
    }
    ModalAnswerer yes(QMessageBox::Yes);
    QSignalSpy finished(resumo, &TfResumoPedido::gravarFinished);
    resumo->btnGravarClick();
    ASSERT_TRUE(finished.wait(120000));
    const int id = finished.first().first().toInt();
    ASSERT_GT(id, 0) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.isEmpty());
    // Only the good picture, with its white border.
    const TPedido pedido(id);
    ASSERT_EQ(pedido.Itens().size(), 1u);
    EXPECT_TRUE(pedido.Itens()[0]->NomeArq().endsWith(QStringLiteral("_a.jpg")));
    // Only a.jpg is stored, at the size the Minilab render gives it, border included.
    EXPECT_EQ(QImageReader(pedido.Itens()[0]->PathArq() + pedido.Itens()[0]->NomeArq()).size(), QSize(1795, 1205));
}

TEST_F(PrintsWizard, EveryEnviarRendersAfreshAndAFailedRenderLeavesNothing)
{
    const QString a = db.file(QStringLiteral("fotos"));
    const QString good = writeJpeg(a + QStringLiteral("/a.jpg"), 3600, 2400);
    const QString later = writeJpeg(a + QStringLiteral("/b.jpg"), 2400, 1600);
    writeJpeg(a + QStringLiteral("/c.jpg"), 600, 400); // too few pixels for 10 x 15 at 300 dpi
    wizard->addFolder(a);
    choose(true);
    TfBrowser *browser = enterSelection();
    ASSERT_TRUE(browser);
    const auto tiles = browser->tiles();
    ASSERT_EQ(tiles.size(), 3u);
    for (TSlideTile *t : tiles)
        clickPart(browser, t, TTilePart::Cover);
    // The 600 x 400 picture is ticked but shows the other star, which the summary turns into a
    // warning.
    EXPECT_TRUE(tiles[2]->shows(TTilePart::StarOff));
    browser->btnAvancar()->click();
    TfResumoPedido *resumo = wizard->resumo();
    ASSERT_TRUE(resumo);
    // The summary tells about the red star before "Enviar".
    EXPECT_TRUE(resumo->lblResolucao()->isVisibleTo(resumo));
    EXPECT_EQ(resumo->lblResolucao()->text(), belowResolutionText(1));
    EXPECT_TRUE(resumo->lblResolucao()->text().startsWith(QStringLiteral("Atenção: 1 impressão")));

    // The second picture is damaged on the disk after it was browsed: the render stops, nothing
    // is stored and its folder goes.
    const QByteArray whole = db.read(QStringLiteral("fotos/b.jpg"));
    // Half the bytes of b.jpg remain, so the picture was browsed whole but is broken when
    // rendered.
    db.write(QStringLiteral("fotos/b.jpg"), whole.left(whole.size() / 2));
    {
        QSignalSpy finished(resumo, &TfResumoPedido::gravarFinished);
        resumo->btnGravarClick();
        ASSERT_TRUE(finished.wait(120000));
        // Zero means no order; the only message names the broken file by the path writeJpeg
        // returned.
        EXPECT_EQ(finished.first().first().toInt(), 0);
    }
    EXPECT_EQ(messages, QStringList{QStringLiteral("Erro ao renderizar o arquivo: ") + later});
    EXPECT_TRUE(resumo->btnGravar()->isEnabled());
    EXPECT_TRUE(resumo->btnVoltar()->isEnabled());
    EXPECT_FALSE(resumo->lytWait()->isVisible());
    EXPECT_EQ(newOrders, 0);
    // No stored order, so the tab does not close at once.
    EXPECT_FALSE(tab->CloseNow());
    EXPECT_EQ(storedOrders(), 0);
    EXPECT_TRUE(orderFolders().isEmpty()) << orderFolders().join(QLatin1Char(' ')).toStdString();
    // The failed render leaves no rendered file name on any entry, so the next Enviar renders
    // every picture again.
    for (TSlideTile *t : tiles)
        EXPECT_TRUE(t->slide().PrintSizes()[0].FileNameRender().isEmpty());

    // The customer goes back, repairs nothing of the first picture but its copies and its crop,
    // and sends again with the second picture whole again.
    db.write(QStringLiteral("fotos/b.jpg"), whole);
    messages.clear();
    resumo->btnVoltar()->click();
    ASSERT_EQ(wizard->currentPage(), TfrmImpressaoDigital::pgSelecao);
    clickPart(browser, tiles[0], TTilePart::CopiesPlus);
    clickPart(browser, tiles[0], TTilePart::CopiesPlus);
    clickPart(browser, tiles[0], TTilePart::Rotate);
    clickPart(browser, tiles[2], TTilePart::TickBox); // the small one stays out
    browser->btnAvancar()->click();
    resumo = wizard->resumo();
    ASSERT_TRUE(resumo);
    EXPECT_FALSE(resumo->lblResolucao()->isVisibleTo(resumo));
    QSignalSpy finished(resumo, &TfResumoPedido::gravarFinished);
    resumo->btnGravarClick();
    ASSERT_TRUE(finished.wait(120000));
    const int id = finished.first().first().toInt();
    ASSERT_GT(id, 0) << messages.join(QLatin1Char('|')).toStdString();
    const TPedido pedido(id);
    ASSERT_EQ(pedido.Itens().size(), 2u);
    // 1 + 2 copies, also the leading 3 of the file name.
    EXPECT_EQ(pedido.Itens()[0]->Quantidade(), 3);
    EXPECT_EQ(pedido.Itens()[0]->NomeArq(), QStringLiteral("3_10x15_Brilho_1_a.jpg"));
    EXPECT_EQ(pedido.Itens()[1]->NomeArq(), QStringLiteral("1_10x15_Brilho_2_b.jpg"));
    for (const auto &item : pedido.Itens()) {
        EXPECT_EQ(item->PathArq().left(pedido.PathArq().size()), pedido.PathArq());
        EXPECT_TRUE(QFileInfo::exists(item->PathArq() + item->NomeArq()));
    }
    // The first picture's file follows its turned crop: portrait now.
    QImageReader r(pedido.Itens()[0]->PathArq() + pedido.Itens()[0]->NomeArq());
    EXPECT_LT(r.size().width(), r.size().height());
    // The failed attempt left no folder, so only this order's folder remains.
    EXPECT_EQ(orderFolders().size(), 1);
    // The tile still points at the source file; rendering wrote only into the order folder.
    EXPECT_EQ(good, tiles[0]->FileName());
}

TEST_F(PrintsWizard, FoldersAreReadAsideWhileTheWindowServesEventsAndTheCountersGrowFolderByFolder)
{
    // A folder on a slow share: its listing waits until the window, still serving its events,
    // counts the first folder's pictures (at most five seconds: a browser that reads its folders
    // on the interface thread never gets there).
    const QString a = db.file(QStringLiteral("rapida")), b = db.file(QStringLiteral("lenta"));
    for (int i = 0; i < 3; ++i) {
        // The contents are no pictures; this test only needs the listing and the counters.
        db.write(QStringLiteral("rapida/%1.jpg").arg(i), "listed only");
        db.write(QStringLiteral("lenta/%1.jpg").arg(i), "listed only");
    }
    TfBrowser browser(nullptr, TTamanhos(10, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0,
                                         QStringLiteral("I"), QStringLiteral("I")),
                      TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), {a, b});
    std::mutex mutex;
    std::condition_variable counted;
    bool firstFolderCounted = false;
    QTimer watch;
    // An interval of 0 fires on each pass of the event loop, so the flag is set only while the
    // interface thread keeps serving events.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (browser.lblQtdArq()->text() == QLatin1String("3")) {
            std::lock_guard lock(mutex);
            firstFolderCounted = true;
            counted.notify_all();
        }
    });
    watch.start();
    // Listing runs off the interface thread, so the flag is read under the mutex. The second
    // folder's listing waits until the first folder's 3 pictures are counted, at most 5 seconds; a
    // listing on the interface thread would block the timer, time out, and leave
    // firstFolderCounted false.
    browser.setFolderLister([&](const QString &folder) {
        if (folder == b) {
            std::unique_lock lock(mutex);
            counted.wait_for(lock, std::chrono::seconds(5), [&] { return firstFolderCounted; });
        }
        return BrowserLayout::pictureFiles(folder);
    });
    // Returns only after both folders are listed, so the counter already reads 6.
    browser.Carregar(true);
    watch.stop();
    EXPECT_TRUE(firstFolderCounted);
    EXPECT_EQ(browser.lblQtdArq()->text(), QStringLiteral("6"));
    EXPECT_EQ(browser.tiles().size(), 6u);
    EXPECT_EQ(browser.headers().size(), 2u);
}

TEST_F(PrintsWizard, TickedAndOnScreenTilesAreDecodedBeforeTheOthers)
{
    const QString a = db.file(QStringLiteral("muitas"));
    for (int i = 0; i < 40; ++i)
        db.write(QStringLiteral("muitas/%1.jpg").arg(i, 2, 10, QLatin1Char('0')), "read by the test's source");
    auto source = std::make_shared<GatedThumbnails>();
    TfBrowser browser(nullptr, TTamanhos(10, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0,
                                         QStringLiteral("I"), QStringLiteral("I")),
                      TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), {a});
    browser.setThumbnailSource(source);
    // Declared after the browser, so it is destroyed first and opens the source before the browser
    // waits for its workers.
    GatedThumbnails::OpenAtEnd gate{source};
    browser.resize(900, 700);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser)); // painting needs a shown window
    // Applying the layout now gives the list its real width before loading, so the columns match
    // those in the wizard.
    browser.layout()->activate(); // the list's width decides the columns, as in the wizard
    browser.Carregar(true);
    // Painting is what asks for the tiles on screen.
    browser.lista()->viewport()->repaint();
    const auto [first, last] = browser.lista()->visibleTiles();
    ASSERT_EQ(first, 0);
    ASSERT_LT(last, 20);
    // Every worker holds a tile on screen; all the others wait.
    const size_t workers = size_t(std::min(QThread::idealThreadCount(), last + 1));
    ASSERT_TRUE(source->waitAsked(workers));
    // The background pass queues every tile; then the customer ticks one far down the list and
    // scrolls to the end.
    browser.timerTimer();
    browser.tiles()[30]->setSelected(true);
    browser.lista()->ensureTileVisible(39);
    // Lets the scroll and its repaint happen before the new visible range is read.
    QCoreApplication::processEvents();
    const auto [endFirst, endLast] = browser.lista()->visibleTiles();
    ASSERT_EQ(endLast, 39);
    ASSERT_GT(endFirst, last);
    // One picture finishes: the free worker takes the ticked tile.
    source->allow(1);
    ASSERT_TRUE(source->waitAsked(workers + 1));
    EXPECT_EQ(source->asked()[workers], 30);
    QSignalSpy done(&browser, &TfBrowser::loadingFinished);
    source->allow(1000);
    ASSERT_TRUE(done.wait(60000));
    const std::vector<int> asked = source->asked();
    // Each picture is read once; after the workers' first pictures and the ticked one, only the
    // tiles on screen now and those within a screen of them: what scrolled away was dropped.
    EXPECT_EQ(std::set<int>(asked.begin(), asked.end()).size(), asked.size());
    // reach is the number of visible tiles; after the ticked tile, every request lies within one
    // screen before endFirst, and none lies past endLast, which is 39.
    const int reach = endLast - endFirst + 1;
    for (size_t k = workers + 1; k < asked.size(); ++k)
        EXPECT_GE(asked[k], endFirst - reach) << "tile " << asked[k] << " is far from the screen";
    for (int i = std::max(0, endFirst - reach); i <= endLast; ++i)
        EXPECT_NE(std::find(asked.begin(), asked.end(), i), asked.end()) << "tile " << i << " is near the screen";
    // Fewer than 40 requests: tiles that scrolled out of reach were dropped, not read.
    ASSERT_LT(asked.size(), 40u);
    // Then the tiles on screen now, before any other that was waiting.
    const auto at = [&](int tile) { return std::find(asked.begin(), asked.end(), tile) - asked.begin(); };
    for (int i = endFirst; i <= endLast; ++i) {
        for (int other = 0; other < 40; ++other) {
            // Skips other tiles on screen, the ticked tile and the first pictures the workers held
            // before the scroll.
            if ((other >= endFirst && other <= endLast) || other == 30 || at(other) < long(workers))
                continue;
            EXPECT_LT(at(i), at(other)) << "tile " << i << " on screen, tile " << other << " not";
        }
    }
    EXPECT_TRUE(browser.tiles()[30]->Selected());
}

// A browser over one folder, shown, filled and painted once, reading through `source`.
struct ShownBrowser
{
    TfBrowser browser;
    ShownBrowser(const QString &folder, std::shared_ptr<const TThumbnailSource> source)
        : browser(nullptr, TTamanhos(10, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0, QStringLiteral("I"), QStringLiteral("I")),
                  TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), {folder})
    {
        browser.setThumbnailSource(std::move(source));
        browser.resize(900, 700);
        browser.show();
        // EXPECT, not ASSERT: a constructor cannot return early the way an ASSERT requires.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&browser));
        browser.layout()->activate();
        browser.Carregar(true);
        browser.lista()->viewport()->repaint();
    }
    // Runs the background pass until every tile near the screen has its decoded picture.
    bool finish()
    {
        // The spy exists before timerTimer(), so a pass that ends synchronously counts as
        // finished; otherwise it waits up to 60 seconds.
        QSignalSpy done(&browser, &TfBrowser::loadingFinished);
        browser.timerTimer();
        return !done.isEmpty() || done.wait(60000);
    }
};

TEST_F(PrintsWizard, PreviewsShowAtOnceAndTheDecodedPicturesReplaceThem)
{
    // Camera pictures (red top, blue bottom) with green EXIF previews of their proportions.
    const QString a = db.file(QStringLiteral("camera"));
    for (int i = 0; i < 6; ++i) {
        // Picture 2 carries orientation tag 6, the others tag 1.
        const QString path = writeJpeg(a + QStringLiteral("/%1.jpg").arg(i), 2400, 1600, i == 2 ? 6 : 1);
        QImage preview(240, 160, QImage::Format_RGB32);
        preview.fill(Qt::green);
        ASSERT_TRUE(setExifPreview(path, preview));
    }
    auto source = std::make_shared<GatedReads>(std::make_shared<TDecodedThumbnails>());
    ShownBrowser b(a, source);
    // Declared after b, so it is destroyed first and opens reads before the browser waits for its
    // workers.
    GatedReads::OpenAtEnd gate{source}; // opened before the browser waits for its workers
    // The tiles on screen: each asks for its picture when painted.
    const auto [first, last] = b.browser.lista()->visibleTiles();
    ASSERT_EQ(first, 0);
    ASSERT_GE(last, 2);
    const std::vector<TSlideTile *> tiles(b.browser.tiles().begin(), b.browser.tiles().begin() + last + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(tiles.begin(), tiles.end(), [](TSlideTile *t) { return t->Loaded(); });
    }, 30000));
    // Every tile on screen is loaded with no picture read: the EXIF previews alone fill them.
    EXPECT_EQ(source->reads(), 0);
    const auto centre = [](const TSlideTile *t) {
        const QImage &img = t->slide().Thumbnail();
        // Samples the middle of the upper quarter: pure green on a preview, far from green once
        // decoded.
        return img.pixelColor(img.width() / 2, img.height() / 4);
    };
    for (TSlideTile *t : tiles) {
        EXPECT_FALSE(t->Decoded());
        EXPECT_EQ(centre(t).green(), 255) << t->FileName().toStdString();
        // Even from a preview the tile knows the picture's full width, 2400.
        EXPECT_EQ(t->slide().PhotoWidth(), 2400);
    }
    // The customer ticks a tile on its preview: the crop and the star are the picture's.
    TSlideTile *ticked = tiles[2];
    clickPart(&b.browser, ticked, TTilePart::TickBox);
    ASSERT_TRUE(ticked->Selected());
    EXPECT_TRUE(ticked->shows(TTilePart::StarOn));
    const QRectF crop = ticked->slide().SelectedPrintSize().CropRect();
    // The tag turns the preview too, so the crop on tile 2 is taller than wide before any
    // decoding.
    EXPECT_GT(crop.height(), crop.width()); // upright portrait: the tag turns the preview too

    source->allow(1000);
    ASSERT_TRUE(b.finish());
    for (TSlideTile *t : tiles) {
        EXPECT_TRUE(t->Decoded());
        EXPECT_LT(centre(t).green(), 100) << t->FileName().toStdString();
    }
    // Decoding replaces the picture but keeps the crop chosen on the preview, and the tick.
    EXPECT_EQ(ticked->slide().SelectedPrintSize().CropRect(), crop);
    EXPECT_TRUE(ticked->Selected());
}

TEST_F(PrintsWizard, AFolderOpenedAgainShowsKeptThumbnailsWithoutDecodingUnlessAPictureChanged)
{
    const QString a = db.file(QStringLiteral("again"));
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths << writeJpeg(a + QStringLiteral("/%1.jpg").arg(i), 1500, 1000);
    // A cache folder with a limit of 16 << 20, that is 16777216, shared by the three browsers
    // below.
    auto cache = std::make_shared<TThumbnailCache>(db.file(QStringLiteral("cache")), 16 << 20);
    {
        auto first = std::make_shared<GatedReads>(std::make_shared<TDecodedThumbnails>(cache));
        first->allow(1000);
        ShownBrowser b(a, first);
        ASSERT_TRUE(b.finish());
        // The first opening decodes all five pictures and fills the cache.
        EXPECT_EQ(first->reads(), 5);
    }
    // Opened again: every tile from the cache, no picture read.
    {
        auto second = std::make_shared<GatedReads>(std::make_shared<TDecodedThumbnails>(cache));
        ShownBrowser b(a, second);
        // Reads stay gated until the end of this scope, so finish() succeeds only if no picture is
        // read: all five come from the cache.
        GatedReads::OpenAtEnd gate{second};
        ASSERT_TRUE(b.finish());
        EXPECT_EQ(second->reads(), 0);
        EXPECT_EQ(second->kept(), 5);
        for (TSlideTile *t : b.browser.tiles())
            EXPECT_TRUE(t->Decoded());
    }
    // One picture edited (other colours, same name): only it is read again.
    writeJpeg(paths[3], 1500, 1000, 0, Qt::green, Qt::green);
    {
        auto third = std::make_shared<GatedReads>(std::make_shared<TDecodedThumbnails>(cache));
        third->allow(1000);
        ShownBrowser b(a, third);
        ASSERT_TRUE(b.finish());
        EXPECT_EQ(third->reads(), 1);
        const QImage &img = b.browser.tiles()[3]->slide().Thumbnail();
        // The thumbnail of the changed picture is decoded again and shows the new green.
        EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 4).green(), 255);
    }
}

TEST_F(PrintsWizard, ClosingTheTabWhileRenderingStoresNothing)
{
    const QString a = db.file(QStringLiteral("fotos"));
    for (int i = 0; i < 6; ++i)
        writeJpeg(a + QStringLiteral("/f%1.jpg").arg(i), 3000, 2000);
    wizard->addFolder(a);
    choose(true);
    TfBrowser *browser = enterSelection();
    ASSERT_TRUE(browser);
    browser->btnSelectAllClick();
    browser->btnAvancar()->click();
    ASSERT_TRUE(wizard->resumo());
    wizard->resumo()->btnGravarClick();
    // The render is running when the tab is closed.
    EXPECT_TRUE(wizard->resumo()->rendering());
    // Closing frees the wizard at once: no notice is given and no row is stored.
    tabs->CloseTab(tab->tag()); // frees the wizard at once
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_EQ(newOrders, 0);
    const auto count = dbRead([](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("select count(*) from PEDIDOS"), {});
        q.next();
        return q.value(0).toInt();
    });
    EXPECT_EQ(count, 0);
    // The abandoned render takes its folder with it once the wizard is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(newOrders, 0);
    EXPECT_TRUE(orderFolders().isEmpty()) << orderFolders().join(QLatin1Char(' ')).toStdString();
}

TEST_F(PrintsWizard, AnOrderFolderThatCannotBeMadeStoresNothing)
{
    const QString a = db.file(QStringLiteral("fotos"));
    writeJpeg(a + QStringLiteral("/a.jpg"), 2400, 1600);
    wizard->addFolder(a);
    choose(true);
    TfBrowser *browser = enterSelection();
    ASSERT_TRUE(browser);
    browser->btnSelectAllClick();
    browser->btnAvancar()->click();
    ASSERT_TRUE(wizard->resumo());
    // A file named temp stands where the order folders are made, so making one fails.
    db.write(QStringLiteral("temp"), "a file where the folder should be");
    wizard->resumo()->btnGravarClick();
    // The failure comes before any render starts: one message, the buttons enabled, the wait
    // layout hidden and no notice.
    EXPECT_FALSE(wizard->resumo()->rendering());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Não foi possível criar a pasta"))) << messages[0].toStdString();
    EXPECT_TRUE(wizard->resumo()->btnGravar()->isEnabled());
    EXPECT_TRUE(wizard->resumo()->btnVoltar()->isEnabled());
    EXPECT_FALSE(wizard->resumo()->lytWait()->isVisible());
    EXPECT_EQ(newOrders, 0);
    EXPECT_FALSE(tab->CloseNow());
}
