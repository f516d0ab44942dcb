// The print size dialog and picture tiles driven like a user would: choices and glows, the 600 mm
// rule, copies, tabs, the crop under the mouse with Ctrl, selection and the resolution star, the
// keyboard, refused pictures, and a view that asks only for the pictures on screen.
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "ModalAnswerer.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"
#include "SlideTile.h"
#include "uBrowserView.h"
#include "uLibClient.h"
#include "uPrintSizesForm.h"

#include <QDialog>
#include <set>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Sets up a temporary database with the catalog rules and one custom size, a client data module,
// and a presenter that collects messages instead of showing them.
class PrintSizeDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The catalog script runs before the extra rows that are added to it.
        LocalDatabase::loadScriptFile(QStringLiteral(LV_TEST_DATA_DIR "/catalog_rules.sql"));
        // The dialog's custom-size entry is found by the name given in this row.
        LocalDatabase::loadScript(QStringLiteral(
            "INSERT INTO TAMANHOS VALUES (30, 'Personalizado', 0, 0, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');\n"
            "INSERT INTO PRODUTOS VALUES (30, 30, 1, 8, 'I', 'A');\n"));
        dm = std::make_unique<TdmClient>();
        // dmClient is a global pointer to the fixture's client. TearDown resets it before the
        // unique_ptr member frees the object.
        dmClient = dm.get();
        // Collecting messages keeps a modal box from blocking the test and lets it check each
        // text.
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

// A 10x15 size measuring 102 by 152, which a tile shows as 10,2 X 15,2 cm.
TTamanhos size10x15()
{
    return TTamanhos(10, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0, QStringLiteral("I"), QStringLiteral("I"));
}

} // namespace

TEST_F(PrintSizeDialog, ConfirmsOnlyACompleteChoiceAndKeepsCustomMeasuresBelow600)
{
    TfPrintSizes dlg;
    // Confirming with nothing chosen gives no choice and turns on the glow of both required
    // combos.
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

    // With 650 by 700 the smaller measure, 650, is over 600: refused with one message, and the
    // height glows.
    dlg.spbLargura()->setValue(650);
    dlg.btnConfirmar()->click();
    EXPECT_FALSE(dlg.choice());
    EXPECT_EQ(messages, QStringList{QStringLiteral("A menor medida não pode ultrapassar 600mm.")});
    EXPECT_TRUE(glowOn(dlg.spbAltura()));

    // 500 by 700: the smaller measure, 500, is within 600, so the choice is made with height 700
    // and width 500.
    dlg.spbLargura()->setValue(500);
    dlg.btnConfirmar()->click();
    ASSERT_TRUE(dlg.choice());
    EXPECT_EQ(dlg.choice()->first.Tam_Vert(), 700);
    EXPECT_EQ(dlg.choice()->first.Tam_Hor(), 500);
    EXPECT_EQ(dlg.choice()->second.Acabamento(), QStringLiteral("Brilho"));
}

namespace {

// partPoint gives a null point when the part is not shown. The ASSERT then fails and leaves this
// void helper, but the calling test goes on.
void click(TBrowserView &view, int tile, TTilePart part, Qt::KeyboardModifiers mods = {}, int which = 0)
{
    const QPoint at = view.partPoint(tile, part, which);
    ASSERT_FALSE(at.isNull()) << int(part);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, at);
}

} // namespace

TEST_F(PrintSizeDialog, TileCopiesTabsCropAndStar)
{
    // 3000 by 2000 pixels, enough for the resolution star to be on at first.
    const QString pic = writeJpeg(db.file(QStringLiteral("f/a.jpg")), 3000, 2000);
    TBrowserView view;
    view.resize(400, 400);
    TSlideTile tile(QSize(300, 300), size10x15(), TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), true);
    int recounts = 0;
    tile.OnSelectSlide = [&](TSlideTile *, bool) { ++recounts; };
    // Every change of the tile is passed to the view, so the positions of its parts stay current
    // for later clicks.
    tile.onChanged = [&](TSlideTile *t) { view.updateTile(t); };
    tile.setFileName(pic);
    view.setItems({TBrowserView::Item::ofTile(&tile)}, tile.size());
    view.show();
    EXPECT_EQ(tile.labelFile(), QStringLiteral("a.jpg"));
    EXPECT_TRUE(tile.shows(TTilePart::Cover));

    // Clicking the cover selects and loads the picture, and OnSelectSlide fires once.
    click(view, 0, TTilePart::Cover);
    EXPECT_TRUE(tile.Selected());
    EXPECT_TRUE(tile.Loaded());
    EXPECT_TRUE(tile.shows(TTilePart::StarOn));
    EXPECT_TRUE(tile.shows(TTilePart::Rotate));
    EXPECT_EQ(recounts, 1);

    // Copies: "-" at 1 changes nothing; 250 typed is refused; a word is reported.
    click(view, 0, TTilePart::CopiesMinus);
    EXPECT_EQ(tile.Quantidade(), 1);
    // Minus at 1 leaves the count unchanged and triggers no recount.
    EXPECT_EQ(recounts, 1);
    click(view, 0, TTilePart::CopiesPlus);
    EXPECT_EQ(tile.Quantidade(), 2);
    click(view, 0, TTilePart::Copies);
    ASSERT_TRUE(view.copiesEditor()->isVisible());
    // 250 is refused without a message: the editor hides and the count stays 2.
    view.copiesEditor()->setText(QStringLiteral("250"));
    QTest::keyClick(view.copiesEditor(), Qt::Key_Return);
    EXPECT_FALSE(view.copiesEditor()->isVisible());
    EXPECT_EQ(tile.copiasText(), QStringLiteral("2"));
    click(view, 0, TTilePart::Copies);
    // A word gives exactly one message, and the count stays 2.
    view.copiesEditor()->setText(QStringLiteral("dez"));
    QTest::keyClick(view.copiesEditor(), Qt::Key_Return);
    EXPECT_EQ(messages, QStringList{QStringLiteral("\"dez\" não é um número inteiro válido.")});
    EXPECT_EQ(tile.copiasText(), QStringLiteral("2"));

    // Ctrl + drag moves the crop rectangle, flush with the left edge at most.
    const QPoint grab = view.partPoint(0, TTilePart::Crop);
    // The move is sent by hand with LeftButton among the held buttons, so it counts as a Ctrl
    // drag.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ControlModifier, grab);
    // 500 pixels to the left is farther than the crop can go, so its x stops at 0.
    const QPoint far = grab - QPoint(500, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(far), view.viewport()->mapToGlobal(QPointF(far)),
                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ControlModifier, far);
    EXPECT_EQ(tile.slide().SelectedPrintSize().CropRect().x(), 0);
    // A click without Ctrl shows the hint until the button is released.
    const QPoint inside = view.partPoint(0, TTilePart::Crop);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_TRUE(view.hintVisible());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_FALSE(view.hintVisible());
    // Shrinking with Ctrl + wheel until the crop keeps too few pixels: the star turns off.
    for (int i = 0; i < 400 && tile.shows(TTilePart::StarOn); ++i) {
        QWheelEvent wheel(QPointF(inside), view.viewport()->mapToGlobal(QPointF(inside)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
    }
    EXPECT_FALSE(tile.shows(TTilePart::StarOn));
    EXPECT_TRUE(tile.shows(TTilePart::StarOff));

    // Tabs: a second size, its close button only while two exist; never more than five.
    int asked = 0;
    // Adding a tab calls this instead of opening the dialog; it always returns 10x15 Fosco and
    // counts its calls.
    tile.choosePrintSize = [&](QWidget *) {
        ++asked;
        return std::make_optional(std::make_pair(size10x15(), TAcabamento(2, QStringLiteral("Fosco"), QStringLiteral("I"))));
    };
    // The new size is added and becomes the selected one, at index 1.
    click(view, 0, TTilePart::AddTab);
    ASSERT_EQ(tile.slide().PrintSizes().size(), 2u);
    EXPECT_EQ(tile.slide().PrintSizeIndex(), 1);
    EXPECT_EQ(tile.labelPapel(), QStringLiteral("Fosco"));
    EXPECT_EQ(tile.labelTamanho(), QStringLiteral("10,2 X 15,2 cm"));
    EXPECT_TRUE(tile.shows(TTilePart::TabClose));
    // Only three of the five tries are taken, up to the limit of five sizes, and only those ask:
    // asked is 1 + 3 = 4.
    for (int i = 0; i < 5; ++i)
        tile.OnAddNewTab();
    EXPECT_EQ(tile.slide().PrintSizes().size(), 5u);
    EXPECT_EQ(asked, 4);
    // `which` 2 picks the third tab.
    click(view, 0, TTilePart::Tab, {}, 2);
    EXPECT_EQ(tile.slide().PrintSizeIndex(), 2);
    // The close button removes the selected size, leaving four.
    click(view, 0, TTilePart::TabClose);
    EXPECT_EQ(tile.slide().PrintSizes().size(), 4u);
    // Closing from the end, 3 then 2 then 1, keeps the indexes still to be closed valid. The first
    // size stays, and with one size left its close button goes away.
    for (int i = 3; i > 0; --i)
        tile.CloseTab(i);
    ASSERT_EQ(tile.slide().PrintSizes().size(), 1u);
    EXPECT_FALSE(tile.shows(TTilePart::TabClose));

    // Deselecting hides the star and the rotate icon and shows the cover.
    click(view, 0, TTilePart::TickBox);
    EXPECT_FALSE(tile.Selected());
    EXPECT_FALSE(tile.shows(TTilePart::StarOff));
    EXPECT_FALSE(tile.shows(TTilePart::StarOn));
    EXPECT_FALSE(tile.shows(TTilePart::Rotate));
    EXPECT_TRUE(tile.shows(TTilePart::Cover));
}

TEST_F(PrintSizeDialog, TilesAnswerTheKeyboard)
{
    // Six pictures, three to a row.
    std::vector<std::unique_ptr<TSlideTile>> owned;
    std::vector<TBrowserView::Item> items;
    for (int i = 0; i < 6; ++i) {
        // The assertion below checks that three 200-pixel tiles fill a row of the 700-wide view,
        // so tile 3 starts the second row.
        owned.push_back(std::make_unique<TSlideTile>(QSize(200, 200), size10x15(),
                                                     TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), true));
        owned.back()->setFileName(writeJpeg(db.file(QStringLiteral("k/%1.jpg").arg(i)), 600, 400));
        items.push_back(TBrowserView::Item::ofTile(owned.back().get()));
    }
    TBrowserView view;
    view.resize(700, 600);
    view.setItems(items, QSize(200, 200));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view)); // keyboard focus needs an active window
    view.setFocus();
    ASSERT_EQ(view.currentTile(), 0);
    ASSERT_EQ(view.tileRect(3).left(), view.tileRect(0).left()); // the second row starts under the first

    struct Step
    {
        int key;
        int current;
    };
    // From 0: Right 1, Down 4 (a row is three), Right 5, Right at the last tile stays 5, Up 2,
    // Left 1, End 5, Home 0, Up on the first row stays 0, Down 3.
    const Step steps[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_Right, 5}, {Qt::Key_Right, 5},
        {Qt::Key_Up, 2}, {Qt::Key_Left, 1}, {Qt::Key_End, 5}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0},
        {Qt::Key_Down, 3},
    };
    for (const Step &s : steps) {
        QTest::keyClick(&view, Qt::Key(s.key));
        EXPECT_EQ(view.currentTile(), s.current) << "key " << s.key;
    }
    TSlideTile &t = *owned[3];
    // Space ticks tile 3, the current one.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_TRUE(t.Selected());
    // Plus twice and then Minus: 1, 2, 3, 2.
    QTest::keyClick(&view, Qt::Key_Plus);
    QTest::keyClick(&view, Qt::Key_Plus);
    QTest::keyClick(&view, Qt::Key_Minus);
    EXPECT_EQ(t.Quantidade(), 2);
    // A digit starts typing the copies.
    QTest::keyClick(&view, Qt::Key_7);
    ASSERT_TRUE(view.copiesEditor()->hasFocus());
    QTest::keyClick(view.copiesEditor(), Qt::Key_Return);
    EXPECT_EQ(t.Quantidade(), 7);
    EXPECT_TRUE(view.hasFocus());
    // Enter opens the crop viewer with the picture.
    QStringList titles;
    {
        ModalAnswerer answer;
        // The handler accepts the dialog so its modal loop ends, and records its title.
        answer.setHandler([&](QWidget *w) {
            titles << w->windowTitle();
            static_cast<QDialog *>(w)->accept();
        });
        QTest::keyClick(&view, Qt::Key_Return);
    }
    EXPECT_EQ(titles, QStringList{QStringLiteral("Visualização da Imagem")});
    // Space on the ticked tile unticks it.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_FALSE(t.Selected());
}

TEST_F(PrintSizeDialog, ARefusedPictureCannotBeTickedAndSaysWhy)
{
    // The first 2000 bytes of a 600 by 400 JPEG: a cut file the loader reports as damaged.
    const QString broken = db.write(QStringLiteral("r/cut.jpg"), jpegBytes(600, 400).left(2000));
    TBrowserView view;
    view.resize(400, 400);
    TSlideTile tile(QSize(300, 300), size10x15(), TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), true);
    tile.setFileName(broken);
    view.setItems({TBrowserView::Item::ofTile(&tile)}, tile.size());
    view.show();
    // Clicking loads it: loaded and refused, but not selected, with the refused mark shown.
    click(view, 0, TTilePart::Cover);
    EXPECT_TRUE(tile.Loaded());
    EXPECT_TRUE(tile.Refused());
    EXPECT_FALSE(tile.Selected());
    EXPECT_TRUE(tile.shows(TTilePart::Refused));
    // Space cannot tick a refused picture either.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_FALSE(tile.Selected());
    // The refusal text is a fixed sentence followed by the loader's text for a damaged picture.
    EXPECT_EQ(tile.slide().RefusalText(),
              QStringLiteral("Esta foto não pode ser impressa. ")
                  + PictureLoader::problemText(PictureLoader::Problem::Damaged));
}

TEST_F(PrintSizeDialog, TheViewAsksOnlyForThePicturesOnScreen)
{
    std::vector<std::unique_ptr<TSlideTile>> owned;
    // A folder header comes before the 60 tiles.
    std::vector<TBrowserView::Item> items{TBrowserView::Item::ofHeader(QStringLiteral("/fotos"), QStringLiteral("/fotos"))};
    for (int i = 0; i < 60; ++i) {
        owned.push_back(std::make_unique<TSlideTile>(QSize(200, 200), size10x15(),
                                                     TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), true));
        // No picture is written under these names; only the requests for them are counted.
        owned.back()->setFileName(db.file(QStringLiteral("n/%1.jpg").arg(i)));
        items.push_back(TBrowserView::Item::ofTile(owned.back().get()));
    }
    TBrowserView view;
    view.resize(700, 500);
    std::set<int> asked;
    // Each request is recorded as the tile's index in the view.
    QObject::connect(&view, &TBrowserView::tileNeedsPicture, [&](TSlideTile *t) { asked.insert(view.indexOf(t)); });
    view.setItems(items, QSize(200, 200));
    view.show();
    // Events are processed so the first layout and paint happen and the requests come in.
    QCoreApplication::processEvents();
    const auto [first, last] = view.visibleTiles();
    ASSERT_GE(last, first);
    // With 200-pixel tiles, a 700 by 500 view shows only a few rows, well under 20 tiles.
    EXPECT_LT(last, 20);
    ASSERT_FALSE(asked.empty());
    // Every request falls within the visible range.
    EXPECT_GE(*asked.begin(), first);
    EXPECT_LE(*asked.rbegin(), last);
    // Scrolled to the end: the last tiles are asked for, still not the middle ones.
    asked.clear();
    view.ensureTileVisible(59);
    QCoreApplication::processEvents();
    // repaint paints at once, so the requests for the newly visible tiles come in before the
    // checks.
    view.viewport()->repaint();
    EXPECT_TRUE(asked.count(59));
    // Tile 30 lies in the middle of the list, off screen after scrolling to the end.
    EXPECT_FALSE(asked.count(30));
}
