// The large-format composer on the offscreen platform, against the demo catalog in a real local
// database: the cascading choices, the picture check, and "Enviar" ending with the order stored for
// the send queue and an exact copy of the picture in the order folder.
#include "Clock.h"
#include "Database.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "ModalAnswerer.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"
#include "NewOrderNotice.h"
#include "uDMClient.h"
#include "uAppearance.h"
#include "uGrandesFormatos.h"
#include "uBuiltInTabs.h"
#include "uTabControl.h"
#include "uTypes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the large-format order window on the offscreen platform against the demo catalog loaded
// into a temporary database. Each test uses the fixture's fresh form, a manual clock and a counter
// of new-order notices. The tests cover the material, product and size combo boxes, loading a
// picture and measuring it, and the preview signal that "Enviar" waits for. The sending tests
// follow the order to its end: the order folder on disk, the copied picture compared byte by byte,
// and the rows the send queue reads back. Small helpers pick combo items, list them, count orders
// and compare files in 1 MiB chunks, failing on any file that cannot be opened or whose size
// differs.
bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

int countOrders()
{
    return dbRead([](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS"));
        // Answers -1 if the count query yields no row, so a broken query never reads as zero
        // orders.
        return q.next() ? q.value(0).toInt() : -1;
    });
}

void choose(QComboBox *cb, const QString &text)
{
    // findText answers -1 for a missing item, and the fatal assertion then leaves only this
    // helper, so the combo keeps its old selection while the test goes on as failed.
    const int i = cb->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    cb->setCurrentIndex(i);
}

QStringList itemsOf(const QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

class LargeFormatWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts from the same catalog script, which gives four materials; the cascade
        // and the order tests count on it.
        LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
        // The clock and the notice handler are installed before the form is built, so the form and
        // the order it stores see the fixed time, and each notice raised while sending adds one to
        // the counter.
        clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 13), QTime(1, 30, 5)));
        setClock(clock);
        setNewOrderHandler([this] { ++notices; });
        form = std::make_unique<TfrmGrandesFormatos>(TTabContext{}, &dm);
        // The spy is attached right after the form is built, so it catches a preview that finishes
        // from the first picture loaded.
        previews = std::make_unique<QSignalSpy>(form.get(), &TfrmGrandesFormatos::previewPronto);
    }
    void TearDown() override
    {
        // The spy goes first, then the form. The global clock and handler are cleared because the
        // handler captures this fixture, which later tests must not reach.
        previews.reset();
        form.reset();
        setNewOrderHandler({});
        setClock(nullptr);
    }
    // Lona Fosca / Banner / Banner 100x150: a fixed 1000 x 1500 mm size at 120 dpi.
    void chooseBanner()
    {
        choose(form->cbMaterial(), QStringLiteral("Lona Fosca"));
        choose(form->cbTamanhos(), QStringLiteral("Banner 100x150"));
    }
    // The banner chosen and a picture of its size loaded (a sparse file, or one whose rows all
    // differ); answers the picture's path.
    QString loadBanner(const QString &name, bool pattern = false)
    {
        chooseBanner();
        // 7087 x 4724 pixels at the banner's 120 dpi come to about 1500 x 1000 mm. That fits the
        // fixed size, so the send button comes on once the preview is in.
        const QString source = Fixture::writeBmp(db.file(name), 7087, 4724, pattern);
        form->loadFile(source);
        waitPreview();
        EXPECT_TRUE(form->btnGravar()->isEnabled());
        return source;
    }
    void waitPreview()
    {
        // the preview decodes on a worker thread; its end is an event, waited for as such
        if (previews->isEmpty()) {
            ASSERT_TRUE(previews->wait(60000));
        }
    }

    TempDatabase db;
    TdmClient dm;
    std::shared_ptr<ManualClock> clock;
    int notices = 0;
    std::unique_ptr<TfrmGrandesFormatos> form;
    std::unique_ptr<QSignalSpy> previews; // previews decoded so far
};

} // namespace

TEST_F(LargeFormatWindow, ChoicesCascadeAndMissingOnesGlow)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Grandes Formatos"));
    EXPECT_EQ(itemsOf(form->cbMaterial()),
              (QStringList{QStringLiteral("Adesivo Vinil"), QStringLiteral("Canvas"), QStringLiteral("Lona Fosca"),
                           QStringLiteral("Papel Fotográfico")}));
    EXPECT_EQ(form->cbMaterial()->currentIndex(), -1);
    // Before any click, no glow is lit and no picture size is set, so the size reads as zeros.
    EXPECT_FALSE(form->glowMaterial() || form->glowProduto() || form->glowTamanhos());
    EXPECT_FALSE(form->btnGravar()->isEnabled());
    EXPECT_EQ(form->lbTamImpressao()->text(), QStringLiteral("0,00 X 0,00"));

    // "Carregar Arquivo" with nothing chosen: every glow on, no file dialog
    ModalAnswerer answerer;
    bool dialogOpened = false;
    // Any window that opens is recorded and closed, so a file dialog opening here would show up as
    // a failure instead of blocking the test.
    answerer.setHandler([&](QWidget *w) { dialogOpened = true; w->close(); });
    QTest::mouseClick(form->btnLoadFile(), Qt::LeftButton);
    EXPECT_TRUE(form->glowMaterial() && form->glowProduto() && form->glowTamanhos());
    EXPECT_FALSE(dialogOpened);

    // a material with two products: nothing chosen among them
    choose(form->cbMaterial(), QStringLiteral("Papel Fotográfico"));
    EXPECT_FALSE(form->glowMaterial());
    EXPECT_EQ(itemsOf(form->cbProduto()), (QStringList{QStringLiteral("Pôster"), QStringLiteral("Pôster Laminado")}));
    EXPECT_EQ(form->cbProduto()->currentIndex(), -1);
    // No product is chosen yet, so no sizes are offered.
    EXPECT_EQ(form->cbTamanhos()->count(), 0);
    choose(form->cbProduto(), QStringLiteral("Pôster Laminado"));
    EXPECT_FALSE(form->glowProduto());
    EXPECT_EQ(itemsOf(form->cbTamanhos()), (QStringList{QStringLiteral("Pôster 50x70"), QStringLiteral("Pôster 60x90")}));

    // a material with one product selects it and offers its sizes
    choose(form->cbMaterial(), QStringLiteral("Lona Fosca"));
    EXPECT_EQ(form->cbProduto()->currentText(), QStringLiteral("Banner"));
    // With its only product picked for it, the product box is locked.
    EXPECT_FALSE(form->cbProduto()->isEnabled());
    EXPECT_EQ(form->cbTamanhos()->count(), 3);
    EXPECT_EQ(form->cbTamanhos()->currentIndex(), -1);
    choose(form->cbTamanhos(), QStringLiteral("Banner 100x150"));
    EXPECT_FALSE(form->glowTamanhos());
}

TEST_F(LargeFormatWindow, PictureIsMeasuredCheckedAndForgottenWhenAChoiceChanges)
{
    ModalAnswerer answerer;
    chooseBanner();
    // 7087 x 4724 pixels at 120 dpi: 1500 x 1000 mm, inside the fixed 1000 x 1500 size
    const QString ok = Fixture::writeBmp(db.file(QStringLiteral("banner.bmp")), 7087, 4724, false);
    form->loadFile(ok);
    EXPECT_TRUE(answerer.texts().isEmpty()) << answerer.texts().join('|').toStdString();
    // The label shows centimetres with a decimal comma, height first: 1000 x 1500 mm reads as
    // "100,00 X 150,00".
    EXPECT_EQ(form->lbTamImpressao()->text(), QStringLiteral("100,00 X 150,00"));
    EXPECT_EQ(form->lblArquivo()->text(), QStringLiteral("Arquivo: banner.bmp")) << "the chosen file is named";
    // The measured picture is 1500 mm wide and 1000 mm high, the fixed size turned on its side,
    // and it is still accepted.
    EXPECT_EQ(form->mmWidthImg(), 1500);
    EXPECT_EQ(form->mmHeightImg(), 1000);
    waitPreview(); // "Enviar" waits for the preview, which reads the whole picture
    EXPECT_TRUE(form->btnGravar()->isEnabled());
    ASSERT_FALSE(form->imgPrint()->pixmap().isNull());
    // The preview is scaled down to at most 360 pixels wide, whatever the picture's size.
    EXPECT_LE(form->imgPrint()->pixmap().width(), 360);

    // changing the size forgets the picture
    choose(form->cbTamanhos(), QStringLiteral("Banner 60x90"));
    EXPECT_FALSE(form->btnGravar()->isEnabled());
    EXPECT_EQ(form->lbTamImpressao()->text(), QStringLiteral("0,00 X 0,00"));
    EXPECT_TRUE(form->FileName().isEmpty());
    EXPECT_TRUE(form->lblArquivo()->text().isEmpty());
    EXPECT_TRUE(form->imgPrint()->pixmap().isNull());

    // too big for 60 x 90
    form->loadFile(ok);
    EXPECT_EQ(answerer.texts(), QStringList{QStringLiteral("Arquivo fora do tamanho especificado.")});
    EXPECT_FALSE(form->btnGravar()->isEnabled());
    EXPECT_EQ(form->lbTamImpressao()->text(), QStringLiteral("0,00 X 0,00"));
    EXPECT_TRUE(form->FileName().isEmpty());

    // a file that is no picture at all
    answerer.clear();
    // Junk bytes under a picture extension are refused as soon as the file is loaded, without
    // waiting for a preview.
    const QString junk = db.write(QStringLiteral("junk.jpg"), QByteArray("this is no picture"));
    form->loadFile(junk);
    ASSERT_EQ(answerer.texts().size(), 1);
    EXPECT_TRUE(answerer.texts()[0].startsWith(QStringLiteral("Não foi possível ler a imagem "))) << answerer.texts()[0].toStdString();
    EXPECT_FALSE(form->btnGravar()->isEnabled());
}

TEST_F(LargeFormatWindow, ADamagedPictureIsRefusedOnceItsPreviewIsRead)
{
    ModalAnswerer answerer;
    choose(form->cbMaterial(), QStringLiteral("Canvas"));
    choose(form->cbTamanhos(), QStringLiteral("Canvas livre até 100x150"));
    // 1200 x 800 pixels at 150 dpi fit the free size; the file lost its second half.
    const QByteArray whole = jpegBytes(1200, 800);
    // Half of the JPEG is kept, so the header is readable and the size can be measured. The damage
    // only shows once the worker decodes the whole picture.
    const QString cut = db.write(QStringLiteral("cortada.jpg"), whole.left(whole.size() / 2));
    form->loadFile(cut);
    // Loading gives no message at once: the size fits, and the damage is reported only after the
    // preview.
    EXPECT_TRUE(answerer.texts().isEmpty());
    EXPECT_FALSE(form->btnGravar()->isEnabled()); // not before the picture was read
    waitPreview();
    ASSERT_EQ(answerer.texts().size(), 1);
    // The refusal names the file with native separators and ends with the loader's own text for a
    // damaged picture.
    EXPECT_EQ(answerer.texts()[0], QStringLiteral("O arquivo ") + QDir::toNativeSeparators(cut)
                                       + QStringLiteral(" não pode ser impresso: ")
                                       + PictureLoader::problemText(PictureLoader::Problem::Damaged));
    EXPECT_FALSE(form->btnGravar()->isEnabled());
    EXPECT_TRUE(form->FileName().isEmpty());
    EXPECT_EQ(form->lbTamImpressao()->text(), QStringLiteral("0,00 X 0,00"));

    // The whole picture is taken.
    answerer.clear();
    // The spy still holds the signal from the damaged picture. Without clearing it, waitPreview
    // would return before the whole picture was decoded.
    previews->clear();
    form->loadFile(db.write(QStringLiteral("inteira.jpg"), whole));
    waitPreview();
    EXPECT_TRUE(answerer.texts().isEmpty());
    EXPECT_TRUE(form->btnGravar()->isEnabled());
    EXPECT_FALSE(form->imgPrint()->pixmap().isNull());
}

TEST_F(LargeFormatWindow, TabWalksEveryFieldWithoutStickingInTheRemark)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    form->cbMaterial()->setFocus();
    QList<QWidget *> walked{QApplication::focusWidget()};
    // The walk stops after nine widgets and twelve Tab presses at most, so a focus loop cannot
    // spin forever.
    for (int guard = 0; guard < 12 && walked.size() < 9; ++guard) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget();
    }
    const QList<QWidget *> expected{form->cbMaterial(), form->cbProduto(), form->cbTamanhos(), form->btnLoadFile(),
                                    form->edtNome(), form->edtFone(), form->spbQtde(), form->mmObservacao()};
    EXPECT_EQ(walked.mid(0, expected.size()), expected);
    // The ninth widget, the one after the remark, must be a different one, so Tab moves out of the
    // plain-text edit and types nothing into it.
    EXPECT_NE(walked.value(expected.size()), form->mmObservacao()) << "Tab leaves the remark";
    EXPECT_TRUE(form->mmObservacao()->toPlainText().isEmpty()) << "no tab written into it";
}

TEST_F(LargeFormatWindow, TheResolutionNoticeReadsInEveryStyle)
{
    form->show();
    for (const char *style : {"jet", "diamond", "native"}) {
        SCOPED_TRACE(style);
        applyStyle(QString::fromLatin1(style));
        QLabel *notice = form->lblInfoResolucao();
        // The notice's text colour is compared with the form's window colour in each style. On
        // Qt's 0 to 255 lightness scale, a gap above 90 counts as readable.
        const QColor text = notice->palette().color(notice->foregroundRole());
        const QColor back = form->palette().color(QPalette::Window);
        EXPECT_GT(std::abs(text.lightness() - back.lightness()), 90)
            << text.name().toStdString() << " on " << back.name().toStdString();
    }
    // The native style is put back so the tests that follow see the default look.
    applyStyle(QStringLiteral("native"));
}

TEST_F(LargeFormatWindow, ProductWarningInformsAndKeepsThePicture)
{
    ModalAnswerer answerer;
    // Canvas / Quadro em Canvas (warning above 800 mm) / free size up to 1000 x 1500 at 150 dpi
    choose(form->cbMaterial(), QStringLiteral("Canvas"));
    choose(form->cbTamanhos(), QStringLiteral("Canvas livre até 100x150"));
    // 7087 x 5315 px: 1200 x 900 mm
    form->loadFile(Fixture::writeBmp(db.file(QStringLiteral("quadro.bmp")), 7087, 5315, false));
    EXPECT_EQ(answerer.texts(), QStringList{QStringLiteral(
        "Quadros com o menor lado acima de 80 cm recebem chassi reforçado e prazo maior.")});
    waitPreview();
    EXPECT_TRUE(form->btnGravar()->isEnabled());
    EXPECT_EQ(form->lbTamImpressao()->text(), QStringLiteral("90,00 X 120,00"));

    // 1600 x 900 mm exceeds the free size
    answerer.clear();
    // 9449 pixels at 150 dpi come to 1600 mm, longer than the 1500 mm the free size allows either
    // way round, so the picture is refused.
    form->loadFile(Fixture::writeBmp(db.file(QStringLiteral("largo.bmp")), 9449, 5315, false));
    EXPECT_EQ(answerer.texts(), QStringList{QStringLiteral(
        "A imagem não pode exceder o tamanho máximo de: 1500x1000 / 1000x1500 mm")});
    EXPECT_FALSE(form->btnGravar()->isEnabled());
}

TEST_F(LargeFormatWindow, NamePhoneAndObservationAreCut)
{
    // Sixty characters are typed and fifty are kept.
    QTest::keyClicks(form->edtNome(), QString(60, QLatin1Char('a')));
    EXPECT_EQ(form->edtNome()->text().size(), 50);
    // Thirteen digits are typed and the first eleven are kept.
    QTest::keyClicks(form->edtFone(), QStringLiteral("1199999888877"));
    EXPECT_EQ(form->edtFone()->text(), QStringLiteral("11999998888"));
    // Counted in digits: a number written with separators stays whole.
    for (const QString &fone : {QStringLiteral("11 99999-0000"), QStringLiteral("(11) 99999-0000")}) {
        form->edtFone()->clear();
        QTest::keyClicks(form->edtFone(), fone);
        EXPECT_EQ(form->edtFone()->text(), fone);
    }
    form->mmObservacao()->setPlainText(QString(200, QLatin1Char('o')));
    // Two hundred characters are set and 162 remain.
    EXPECT_EQ(form->mmObservacao()->toPlainText().size(), 162);
    EXPECT_EQ(form->spbQtde()->value(), 1);
    // The spin box lets 0 copies be entered; a quantity of zero is refused only when "Enviar" is
    // pressed.
    EXPECT_EQ(form->spbQtde()->minimum(), 0);
    EXPECT_EQ(form->spbQtde()->maximum(), 100);
}

TEST_F(LargeFormatWindow, EnviarCopiesThePictureAndStoresTheOrderForTheQueue)
{
    // the window sits in a tab of its own, as the main window opens it
    QWidget strip, pages;
    // The form is rebuilt with a context naming its own tab, so storing the order can close that
    // tab. The spy is replaced along with the form it watches.
    TMyTabControl tabs(&strip, &pages);
    const QString tag = tabs.AddTab(QStringLiteral("Grandes Formatos"), QStringLiteral("pics"))->tag();
    TTabContext context;
    context.tag = tag;
    context.tabs = &tabs;
    previews.reset();
    form = std::make_unique<TfrmGrandesFormatos>(context, &dm);
    previews = std::make_unique<QSignalSpy>(form.get(), &TfrmGrandesFormatos::previewPronto);
    chooseBanner();
    // The source sits in a subfolder and its name has a space, a non-ASCII letter and parentheses.
    // The picture has rows that all differ, so a copy that reordered or dropped data would not
    // match.
    const QString source = Fixture::writeBmp(db.file(QStringLiteral("fotos/Praça (1).bmp")), 7087, 4724, true);

    // "Carregar Arquivo" through the file dialog
    ModalAnswerer answerer(QMessageBox::Yes);
    answerer.setHandler([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) {
            ADD_FAILURE() << "not the file dialog";
            w->close();
            return;
        }
        // typed into the name box, as a user would (the dialog's own listing fills in later)
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(source);
        static_cast<QDialog *>(dialog)->accept();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the file dialog refused the picture: " << dialog->selectedFiles().join('|').toStdString()
                          << " dir " << dialog->directory().absolutePath().toStdString();
            dialog->reject();
        }
    });
    QTest::mouseClick(form->btnLoadFile(), Qt::LeftButton);
    ASSERT_EQ(form->FileName(), source);
    // The filter list is compared exactly as the dialog holds it.
    EXPECT_EQ(form->opdSelectFile()->nameFilters(), QStringList{QStringLiteral("Imagens (*.jpg *.jpeg *png *.bmp)")});

    form->edtNome()->setText(QStringLiteral("Ana Souza"));
    form->edtFone()->setText(QStringLiteral("11999998888"));
    form->spbQtde()->setValue(3);
    form->mmObservacao()->setPlainText(QStringLiteral("Ilhoses nos cantos"));
    waitPreview();

    QSignalSpy done(form.get(), &TfrmGrandesFormatos::envioConcluido);
    QTest::mouseClick(form->btnGravar(), Qt::LeftButton);
    // The finished signal may already have fired while the click was being handled, so a signal
    // already counted is accepted before waiting.
    ASSERT_TRUE(done.count() > 0 || done.wait(120000));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(answerer.texts(), QStringList{QStringLiteral(
        "O arquivo será impresso no tamanho 100,00 X 150,00\rDeseja continuar?")});
    EXPECT_EQ(notices, 1);

    // The order folder is named after the manual clock's time, written as day, month, year, hour,
    // minute and second, under the database's temp folder.
    const QString folder = db.path() + QStringLiteral("temp/13122026013005/");
    EXPECT_EQ(QDir(form->PathArquivo()).absolutePath(), QDir(folder).absolutePath());
    // The copy is named material, product, size and the original file name, joined by underscores,
    // and it is the only file in the folder, hidden files included.
    const QString name = QStringLiteral("Lona Fosca_Banner_Banner 100x150_Praça (1).bmp");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    EXPECT_TRUE(sameContent(source, folder + name));

    // what the send queue reloads: a waiting order whose files all exist
    const auto ids = dbRead([](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("SELECT ID FROM PEDIDOS WHERE STATUS IN ('N','X') ORDER BY ID"));
        QList<int> out;
        while (q.next())
            out << q.value(0).toInt();
        return out;
    });
    ASSERT_EQ(ids.size(), 1);
    // The order is loaded again by its id, so the checks below read what was stored, not what the
    // form holds.
    TPedido pedido(ids[0]);
    EXPECT_EQ(pedido.Nome(), QStringLiteral("Ana Souza"));
    EXPECT_EQ(pedido.Fone(), QStringLiteral("11999998888"));
    EXPECT_EQ(pedido.Observacao(), QStringLiteral("Ilhoses nos cantos"));
    ASSERT_EQ(pedido.Itens().size(), 1u);
    const TItemPedido &it = *pedido.Itens()[0];
    EXPECT_TRUE(QFile::exists(it.PathArq() + it.NomeArq()));
    EXPECT_TRUE(sameContent(source, it.PathArq() + it.NomeArq()));
    EXPECT_EQ(it.Classe(), QStringLiteral("G"));
    EXPECT_EQ(it.Tipo(), QStringLiteral("G"));
    EXPECT_EQ(it.Quantidade(), 3);
    EXPECT_EQ(it.Tamanho(), 41);
    EXPECT_EQ(it.Acabamento(), 20);
    // The stored height and width are the fixed size in millimetres, 1000 by 1500.
    EXPECT_EQ(it.Altura(), 1000);
    EXPECT_EQ(it.Largura(), 1500);
    EXPECT_EQ(it.Produto(), QStringLiteral("30"));
    EXPECT_EQ(it.StatusItem(), QStringLiteral("N"));
    EXPECT_EQ(form->pgbCopia()->value(), 100);
    // Storing the order leaves the tab ready to close without asking.
    EXPECT_TRUE(tabs.tab(tabs.getIndexByTag(tag))->CloseNow()); // the tab closes once the order is stored
    form.reset();
}

TEST_F(LargeFormatWindow, AnOrderWithoutANameOrCopiesIsNotSent)
{
    ModalAnswerer answerer(QMessageBox::Yes);
    loadBanner(QStringLiteral("fotos/banner.bmp"));
    // Each case is checked after a valid picture is loaded, so the name or the quantity is the
    // only thing wrong.
    const struct
    {
        const char *nome;
        int quantidade;
        const char *mensagem;
    } cases[] = {
        {"", 3, "Informe o nome do cliente."},
        {"   ", 3, "Informe o nome do cliente."},
        {"Ana Souza", 0, "Informe a quantidade de cópias (de 1 a 100)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mensagem);
        answerer.clear();
        form->edtNome()->setText(QString::fromUtf8(c.nome));
        form->spbQtde()->setValue(c.quantidade);
        QTest::mouseClick(form->btnGravar(), Qt::LeftButton);
        // Said before anything is asked or copied.
        EXPECT_EQ(answerer.texts(), QStringList{QString::fromUtf8(c.mensagem)});
        // A refused send creates no temp folder, stores no order and raises no notice. The button
        // stays enabled so the user can correct the field and try again.
        EXPECT_FALSE(QDir(db.path() + QStringLiteral("temp")).exists());
        EXPECT_EQ(countOrders(), 0);
        EXPECT_EQ(notices, 0);
        EXPECT_TRUE(form->btnGravar()->isEnabled());
    }
}

TEST_F(LargeFormatWindow, OpensFromTheMainWindowsTabKind)
{
    registerBuiltInTabs();
    const TTabFactory factory = tabFactory(TTabType::ttGrandesForm);
    ASSERT_TRUE(factory);
    // The factory builds the form with the global data module, so it is pointed at the fixture's
    // module for this call and restored afterwards.
    TdmClient *before = dmClient;
    dmClient = &dm;
    std::unique_ptr<QWidget> w(factory(TTabContext{}));
    dmClient = before;
    auto *gf = qobject_cast<TfrmGrandesFormatos *>(w.get());
    ASSERT_NE(gf, nullptr);
    EXPECT_EQ(gf->cbMaterial()->count(), 4);
    // The tab kind is unregistered so later tests start without it.
    unregisterTabFactory(TTabType::ttGrandesForm);
}

TEST_F(LargeFormatWindow, FailedCopyStoresNothingAndSaysWhy)
{
    chooseBanner();
    const QString source = Fixture::writeBmp(db.file(QStringLiteral("sumira.bmp")), 7087, 4724, false);
    ModalAnswerer answerer(QMessageBox::Yes);
    form->loadFile(source);
    waitPreview();
    form->edtNome()->setText(QStringLiteral("Ana Souza"));
    ASSERT_TRUE(form->btnGravar()->isEnabled());

    // "Não" to the confirmation: nothing happens
    answerer.setAnswer(QMessageBox::No);
    QTest::mouseClick(form->btnGravar(), Qt::LeftButton);
    // Answering No leaves only the confirmation among the texts, and no order folder is created.
    EXPECT_EQ(answerer.texts().size(), 1);
    EXPECT_FALSE(QDir(db.path() + QStringLiteral("temp")).exists());

    // the picture vanished before "Enviar"
    answerer.setAnswer(QMessageBox::Yes);
    answerer.clear();
    // The source is deleted after the preview, so the picture has already passed its checks and
    // only the copy can fail.
    ASSERT_TRUE(QFile::remove(source));
    QSignalSpy done(form.get(), &TfrmGrandesFormatos::envioConcluido);
    QTest::mouseClick(form->btnGravar(), Qt::LeftButton);
    ASSERT_TRUE(done.count() > 0 || done.wait(60000));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    // The second text is the error, shown after the confirmation was answered Yes.
    ASSERT_EQ(answerer.texts().size(), 2);
    EXPECT_TRUE(answerer.texts()[1].endsWith(QStringLiteral("sumira.bmp não foi encontrado."))) << answerer.texts()[1].toStdString();
    EXPECT_EQ(countOrders(), 0);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(QDir(form->PathArquivo()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The form still reports the order folder's path, but both the copy and the folder itself are
    // gone.
    EXPECT_FALSE(QFileInfo::exists(form->PathArquivo())) << "the order folder goes with the copy";
    // the window is usable again
    EXPECT_TRUE(form->btnGravar()->isEnabled());
    // isEnabledTo checks the combo together with its parents, so a container left disabled during
    // the copy would also fail here.
    EXPECT_TRUE(form->cbMaterial()->isEnabled() && form->cbMaterial()->isEnabledTo(form.get()));
}
