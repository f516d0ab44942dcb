// The print size dialog and a slide tile driven like a user would: choices and glows, the 600 mm
// rule, copies, tabs, the crop under the mouse with Ctrl, selection and the resolution star.
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "PictureFixtures.h"
#include "SlideTile.h"
#include "uLibClient.h"
#include "uPrintSizesForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class PrintSizeDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalDatabase::loadScriptFile(QStringLiteral(LV_TEST_DATA_DIR "/catalog_rules.sql"));
        LocalDatabase::loadScript(QStringLiteral(
            "INSERT INTO TAMANHOS VALUES (30, 'Personalizado', 0, 0, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');\n"
            "INSERT INTO PRODUTOS VALUES (30, 30, 1, 8, 'I', 'A');\n"));
        dm = std::make_unique<TdmClient>();
        dmClient = dm.get();
        TLibClient::setPresenter([this](const QString &m) { messages << m; });
    }
    void TearDown() override
    {
        dmClient = nullptr;
        TLibClient::setPresenter(nullptr);
    }
    TempDatabase db;
    std::unique_ptr<TdmClient> dm;
    QStringList messages;
};

TTamanhos size10x15()
{
    return TTamanhos(10, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0, QStringLiteral("I"), QStringLiteral("I"));
}

} // namespace

TEST_F(PrintSizeDialog, ConfirmsOnlyACompleteChoiceAndKeepsCustomMeasuresBelow600)
{
    TfPrintSizes dlg;
    dlg.btnConfirmar()->click();
    EXPECT_FALSE(dlg.choice());
    EXPECT_TRUE(glowOn(dlg.cbTamanhos()));
    EXPECT_TRUE(glowOn(dlg.cbEspecPapel()));

    dlg.cbTamanhos()->setCurrentIndex(dlg.cbTamanhos()->findText(QStringLiteral("Personalizado")));
    EXPECT_TRUE(dlg.spbAltura()->isEnabled());
    ASSERT_GT(dlg.cbEspecPapel()->count(), 0);
    dlg.cbEspecPapel()->setCurrentIndex(0);
    dlg.spbAltura()->setValue(700);
    dlg.btnConfirmar()->click(); // width missing: refused silently, its glow on
    EXPECT_FALSE(dlg.choice());
    EXPECT_TRUE(glowOn(dlg.spbLargura()));
    EXPECT_FALSE(glowOn(dlg.spbAltura()));
    EXPECT_TRUE(messages.isEmpty());

    dlg.spbLargura()->setValue(650);
    dlg.btnConfirmar()->click();
    EXPECT_FALSE(dlg.choice());
    EXPECT_EQ(messages, QStringList{QStringLiteral("A menor medida não pode ultrapassar 600mm.")});
    EXPECT_TRUE(glowOn(dlg.spbAltura()));

    dlg.spbLargura()->setValue(500);
    dlg.btnConfirmar()->click();
    ASSERT_TRUE(dlg.choice());
    EXPECT_EQ(dlg.choice()->first.Tam_Vert(), 700);
    EXPECT_EQ(dlg.choice()->first.Tam_Hor(), 500);
    EXPECT_EQ(dlg.choice()->second.Acabamento(), QStringLiteral("Brilho"));
}

TEST_F(PrintSizeDialog, TileCopiesTabsCropAndStar)
{
    const QString pic = writeJpeg(db.file(QStringLiteral("f/a.jpg")), 3000, 2000);
    QWidget owner;
    owner.resize(400, 400);
    TSlideTile tile(&owner, 10, 10, 300, 300, size10x15(),
                    TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), true);
    int recounts = 0;
    tile.OnSelectSlide = [&](TSlideTile *, bool) { ++recounts; };
    tile.setFileName(pic);
    owner.show();
    EXPECT_EQ(tile.labelFile()->text(), QStringLiteral("a.jpg"));
    EXPECT_TRUE(tile.cover()->isVisible());

    QTest::mouseClick(tile.cover(), Qt::LeftButton);
    EXPECT_TRUE(tile.Selected());
    EXPECT_TRUE(tile.Loaded());
    EXPECT_TRUE(tile.imgOk()->isVisible());
    EXPECT_TRUE(tile.imgRotate()->isVisible());
    EXPECT_EQ(recounts, 1);

    // Copies: "-" at 1 changes nothing; 250 typed is refused; a word is reported.
    tile.copiasMenos()->click();
    EXPECT_EQ(tile.Quantidade(), 1);
    EXPECT_EQ(recounts, 1);
    tile.copiasMais()->click();
    EXPECT_EQ(tile.Quantidade(), 2);
    tile.copias()->setText(QStringLiteral("250"));
    tile.CopiasTyped();
    EXPECT_EQ(tile.copias()->text(), QStringLiteral("2"));
    tile.copias()->setText(QStringLiteral("dez"));
    tile.CopiasTyped();
    EXPECT_EQ(messages, QStringList{QStringLiteral("\"dez\" não é um número inteiro válido.")});

    // Ctrl + drag moves the crop rectangle, flush with the left edge at most.
    TSlideImage *img = tile.image();
    const QRectF before = tile.slide().SelectedPrintSize().CropRect();
    const QPoint grab = (before.center() + img->thumbOrigin()).toPoint();
    QTest::mousePress(img, Qt::LeftButton, Qt::ControlModifier, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab - QPoint(500, 0)), img->mapToGlobal(QPointF(grab - QPoint(500, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(img, &move);
    QTest::mouseRelease(img, Qt::LeftButton, Qt::ControlModifier, grab - QPoint(500, 0));
    EXPECT_EQ(tile.slide().SelectedPrintSize().CropRect().x(), 0);
    // A click without Ctrl shows the hint until the button is released.
    const QPoint inside = (tile.slide().SelectedPrintSize().CropRect().center() + img->thumbOrigin()).toPoint();
    QTest::mousePress(img, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_TRUE(img->hintVisible());
    QTest::mouseRelease(img, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_FALSE(img->hintVisible());
    // Shrinking with Ctrl + wheel until the crop keeps too few pixels: the star turns off.
    for (int i = 0; i < 400 && tile.imgOk()->isVisible(); ++i) {
        QWheelEvent wheel(QPointF(inside), img->mapToGlobal(QPointF(inside)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(img, &wheel);
    }
    EXPECT_FALSE(tile.imgOk()->isVisible());
    EXPECT_TRUE(tile.imgAlert()->isVisible());

    // Tabs: a second size, its close button only while two exist; never more than five.
    int asked = 0;
    tile.choosePrintSize = [&](QWidget *) {
        ++asked;
        return std::make_optional(std::make_pair(size10x15(), TAcabamento(2, QStringLiteral("Fosco"), QStringLiteral("I"))));
    };
    tile.btnAddTab()->click();
    ASSERT_EQ(tile.tabHeads().size(), 2u);
    EXPECT_EQ(tile.slide().PrintSizeIndex(), 1);
    EXPECT_EQ(tile.labelPapel()->text(), QStringLiteral("Fosco"));
    EXPECT_EQ(tile.labelTamanho()->text(), QStringLiteral("10,2 X 15,2 cm"));
    for (int i = 0; i < 5; ++i)
        tile.OnAddNewTab();
    EXPECT_EQ(tile.slide().PrintSizes().size(), 5u);
    EXPECT_EQ(asked, 4);
    for (int i = 4; i > 0; --i)
        tile.CloseTab(i);
    ASSERT_EQ(tile.tabHeads().size(), 1u);
    EXPECT_FALSE(tile.tabHeads()[0]->findChild<QToolButton *>()->isVisible());

    // Deselecting hides the star and the rotate icon and shows the cover.
    tile.toggleSelected();
    EXPECT_FALSE(tile.imgAlert()->isVisible());
    EXPECT_FALSE(tile.imgOk()->isVisible());
    EXPECT_FALSE(tile.imgRotate()->isVisible());
    EXPECT_TRUE(tile.cover()->isVisible());
}
