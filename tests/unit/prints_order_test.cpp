// Rendering a digital-print order and storing it: file names, subfolders, the summary rows, the
// minilab question, the rendering pass with its stops, and the order stored in the real database.
#include "Clock.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "LvError.h"
#include "OrderRender.h"
#include "OrderServerLink.h"
#include "PictureFixtures.h"
#include "uTools.h"
#include "uTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

// Builds a size with the two measures given as vert then hor in millimetres. The stored order test
// reads vert back as Altura, hor as Largura and the argument after the dpi, 8, as the item's
// Produto "8".
TTamanhos size(int id, const QString &desc, int vert, int hor, int dpi = 300)
{
    return TTamanhos(id, desc, vert, hor, dpi, 8, 0, 0, 0, 0, QStringLiteral("I"), QStringLiteral("I"));
}
// Ids 10 and 11 reappear as the stored items' Tamanho, and 102 x 152 mm as their Altura and
// Largura.
TTamanhos size10x15() { return size(10, QStringLiteral("10x15"), 102, 152); }
TTamanhos size15x21() { return size(11, QStringLiteral("15x21"), 152, 216); }
// Papers 1 and 2 are the Acabamento values the stored items carry back.
TAcabamento paper(int id, const QString &name) { return TAcabamento(id, name, QStringLiteral("I")); }
TAcabamento brilho() { return paper(1, QStringLiteral("Brilho")); }
TAcabamento fosco() { return paper(2, QStringLiteral("Fosco")); }

// The pointers aim into the vector's own elements, so each test calls this only after its last
// emplace_back or push_back; a later insertion may reallocate the vector and leave every pointer
// dangling.
std::vector<const TSlide *> pointers(const std::vector<TSlide> &slides)
{
    std::vector<const TSlide *> out;
    for (const TSlide &s : slides)
        out.push_back(&s);
    return out;
}

} // namespace

// A name is copies, size, paper, the number k and the picture's file name, joined by underscores.
// Accents are dropped ("Ação ã" gives "Acao_a"), and spaces, '#', '/' and '\\' become underscores.
// A size named "Personalizado", in any letter case, turns into "Pers_" plus its measures in
// centimetres, vert first: 125 mm gives "12,5" with a comma.
TEST(RenderNames, FileNamesSubfoldersAndTheSafePictureName)
{
    struct Case
    {
        TTamanhos sz;
        TAcabamento pa;
        int copies, k;
        QString picture;
        QString expected;
    };
    const Case cases[] = {
        {size(3, QStringLiteral("15x21"), 152, 216), fosco(), 2, 7, QStringLiteral("/fotos/Ação ã.JPG"),
         QStringLiteral("2_15x21_Fosco_7_Acao_a.JPG")},
        {size(4, QStringLiteral("Personalizado"), 250, 300), brilho(), 1, 1, QStringLiteral("/f/foto.jpg"),
         QStringLiteral("1_Pers_25X30_Brilho_1_foto.jpg")},
        {size(4, QStringLiteral("PERSONALIZADO"), 125, 300), brilho(), 3, 12, QStringLiteral("/f/a.jpg"),
         QStringLiteral("3_Pers_12,5X30_Brilho_12_a.jpg")},
        {size10x15(), brilho(), 1, 3, QStringLiteral("/f/Praça (1).jpg"), QStringLiteral("1_10x15_Brilho_3_Praca_(1).jpg")},
        {size10x15(), brilho(), 1, 4, QStringLiteral("/f/foto#2.jpg"), QStringLiteral("1_10x15_Brilho_4_foto_2.jpg")},
        // A catalog text never makes the name leave its folder.
        {size(9, QStringLiteral("10/15"), 102, 152), paper(3, QStringLiteral("..\\x")), 1, 5,
         QStringLiteral("/f/a.jpg"), QStringLiteral("1_10_15_.._x_5_a.jpg")},
    };
    // Copies go in before the name is asked for, because the name starts with them.
    for (const Case &c : cases) {
        TPrintSize e(c.sz, c.pa, false);
        e.setCopias(c.copies);
        EXPECT_EQ(renderFileName(e, c.k, c.picture), c.expected);
    }
    // The size's description is appended as one folder level with a trailing slash, whether or not
    // the base already ends in one. A ".." description comes back as "_..", so it stays a plain
    // child folder.
    EXPECT_EQ(renderSubfolder(QStringLiteral("/t/01"), size15x21()), QStringLiteral("/t/01/15x21/"));
    EXPECT_EQ(renderSubfolder(QStringLiteral("/t/01/"), size(1, QStringLiteral(".."), 1, 1)),
              QStringLiteral("/t/01/_../"));
}

// Traced: slide 0 holds 10x15 Brilho twice, with 2 and 3 copies, plus 15x21 Fosco with 1; slide 1
// holds 10x15 Brilho with 1. That makes one 10x15 Brilho row of 3 files and 2 + 3 + 1 = 6 copies,
// and one 15x21 row of 1 file. The unselected slide 2 adds nothing.
TEST(RenderSummary, RowsCountFilesAndCopiesPerSizeAndPaper)
{
    std::vector<TSlide> slides;
    slides.emplace_back(size10x15(), brilho(), true);
    // AddPrintSize makes the new entry the selected one, so the next setCopias(3) lands on the
    // second entry.
    slides.back().SelectedPrintSize().setCopias(2);
    slides.back().AddPrintSize(size10x15(), brilho()); // same size and paper twice: 2 files
    slides.back().SelectedPrintSize().setCopias(3);
    slides.back().AddPrintSize(size15x21(), fosco());
    slides.back().setSelected(true);
    slides.emplace_back(size10x15(), brilho(), true);
    slides.back().setSelected(true);
    slides.emplace_back(size15x21(), brilho(), true); // not selected
    const auto rows = countSizes(pointers(slides));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Tamanho, QStringLiteral("10x15"));
    EXPECT_EQ(rows[0].Papel, QStringLiteral("Brilho"));
    EXPECT_EQ(rows[0].Arquivos, 3);
    EXPECT_EQ(rows[0].Quantidade, 6);
    EXPECT_EQ(rows[1].Tamanho, QStringLiteral("15x21"));
    EXPECT_EQ(rows[1].Arquivos, 1);
    slides[0].setSelected(false);
    slides[1].setSelected(false);
    EXPECT_TRUE(countSizes(pointers(slides)).empty());
}

TEST(RenderSummary, TheMinilabQuestionOnlyForOnly10x15WithoutCrop)
{
    std::vector<TSlide> slides;
    slides.emplace_back(size10x15(), brilho(), false);
    slides.emplace_back(size10x15(), brilho(), false);
    slides[1].setSelected(true);
    // Only the selected slide 1 is counted here.
    auto count = countMinilab(pointers(slides));
    EXPECT_EQ(count.p, 1);
    // Adding a 13x18 entry changes the count, and the question is then no longer needed.
    EXPECT_TRUE(minilabQuestionNeeded(count, &slides[0])); // the first slide need not be selected
    slides[1].AddPrintSize(size(12, QStringLiteral("13x18"), 127, 178), brilho());
    count = countMinilab(pointers(slides));
    EXPECT_EQ(count.q, 1);
    EXPECT_FALSE(minilabQuestionNeeded(count, &slides[0]));

    std::vector<TSlide> manual;
    manual.emplace_back(size10x15(), brilho(), true);
    manual[0].setSelected(true);
    // A slide built with cropping allowed never gets the question, even with only 10x15 entries.
    // An empty count never gets it either.
    EXPECT_FALSE(minilabQuestionNeeded(countMinilab(pointers(manual)), &manual[0]));
    EXPECT_FALSE(minilabQuestionNeeded(TMinilabCount{}, &manual[0]));

    // The question's lines are separated by carriage returns, character 13.
    const QStringList lines = minilabQuestion().split(QChar(13));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Você selecionou o recorte \"Minilab\" e inseriu apenas impressões 10x15cm."));
    EXPECT_EQ(lines[3], QStringLiteral("Caso discorde, volte para a primeira página e utilize o recorte \"Manual\"."));
    EXPECT_EQ(lines[4], QStringLiteral("Você concorda ? "));
}

// The fixture fixes the logged-in user code and the clock. makeOrderFolder then names the order
// folder under temp/ after the clock's fixed time, as digits for day, month, year, hour, minute
// and second.
class RenderOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLoggedInUserCodeProvider([] { return QStringLiteral("CLI0042"); });
        setClock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7))));
    }
    void TearDown() override
    {
        // The providers go back to null so that no other test runs with this fixed user or clock.
        setLoggedInUserCodeProvider(nullptr);
        setClock(nullptr);
    }
    // Each slide's JPEG is written under the database folder's fotos/ and loaded into a 300 x 220
    // area. The slide is ticked so that rendering and storing take it.
    TSlide slide(const QString &name, bool canCrop, int w = 2400, int h = 1600)
    {
        TSlide s(size10x15(), brilho(), canCrop);
        s.setFileName(writeJpeg(db.file(QStringLiteral("fotos/") + name), w, h));
        s.LoadFile(QSizeF(300, 220), 0);
        s.setSelected(true);
        return s;
    }
    // Records the written paths on the slides, as the summary window does.
    static void apply(std::vector<TSlide> &slides, const TRenderOutcome &out)
    {
        // Index e of written[i] matches PrintSize(e) of slide i. A slide whose every path came
        // back empty is not marked rendered.
        for (size_t i = 0; i < slides.size(); ++i) {
            bool any = false;
            for (size_t e = 0; e < out.written[i].size(); ++e) {
                if (!out.written[i][e].isEmpty()) {
                    slides[i].PrintSize(int(e)).setFileNameRender(out.written[i][e]);
                    any = true;
                }
            }
            if (any)
                slides[i].setRender(true);
        }
    }
    TempDatabase db;
};

TEST_F(RenderOrder, EveryEntryIsWrittenNumberedAndStoredAsAnItem)
{
    std::vector<TSlide> slides;
    slides.push_back(slide(QStringLiteral("Praça (1).jpg"), true));
    slides.back().SelectedPrintSize().setCopias(2);
    slides.back().AddPrintSize(size15x21(), fosco());
    // The 15x21 entry added just above gets its crop fitted before rendering.
    slides.back().fitCropToSize();
    slides.push_back(slide(QStringLiteral("b.jpg"), true, 1600, 2400));

    const QString folder = makeOrderFolder();
    EXPECT_EQ(folder, db.file(QStringLiteral("temp/13122026090507/")));
    std::atomic<bool> cancel{false};
    QStringList progress;
    // Three entries in all: slide 0 reports 0 % before its two entries, and slide 1 starts after
    // two of three, 66.7 %, reported as 67.
    const TRenderOutcome out = renderSlides(slides, folder, false, 3, 0, cancel,
                                            [&](int pct, const QString &p) {
                                                progress << QStringLiteral("%1 %2").arg(pct).arg(QFileInfo(p).fileName());
                                            });
    ASSERT_EQ(out.stop, TRenderOutcome::Stop::None);
    EXPECT_EQ(progress, (QStringList{QStringLiteral("0 Praça (1).jpg"), QStringLiteral("67 b.jpg")}));
    apply(slides, out);
    // The number k runs across the whole order, 1, 2, 3, over every entry of every slide. The
    // leading 2 is the first entry's copies, and each file goes into its size's subfolder.
    EXPECT_EQ(out.written[0][0], folder + QStringLiteral("10x15/2_10x15_Brilho_1_Praca_(1).jpg"));
    EXPECT_EQ(out.written[0][1], folder + QStringLiteral("15x21/1_15x21_Fosco_2_Praca_(1).jpg"));
    EXPECT_EQ(out.written[1][0], folder + QStringLiteral("10x15/1_10x15_Brilho_3_b.jpg"));
    // 102 mm at 300 dpi is 1204.7 pixels. The fitted crop of the 2400 x 1600 picture is scaled
    // down to the truncated 1204.
    EXPECT_EQ(QImageReader(out.written[0][0]).size().height(), 1204); // the fitted crop, downscaled

    // The four texts are name, phone, note and the order folder. The returned id is read back
    // through TPedido from the fixture's database.
    const int id = storeDigitalOrder({QStringLiteral("Maria"), QStringLiteral("1199"), QStringLiteral("obs"), folder},
                                     pointers(slides));
    const TPedido back(id);
    EXPECT_EQ(back.Nome(), QStringLiteral("Maria"));
    EXPECT_EQ(back.Fone(), QStringLiteral("1199"));
    EXPECT_EQ(back.Observacao(), QStringLiteral("obs"));
    EXPECT_EQ(back.PathArq(), folder);
    EXPECT_EQ(back.Status(), QStringLiteral("N"));
    ASSERT_EQ(back.Itens().size(), 3u);
    const TItemPedido &first = *back.Itens()[0];
    EXPECT_EQ(first.Classe(), QStringLiteral("I"));
    EXPECT_EQ(first.Tipo(), QStringLiteral("I"));
    // Each item stores its file's subfolder and file name separately. Its Item number equals the k
    // used in the file name.
    EXPECT_EQ(first.PathArq(), folder + QStringLiteral("10x15/"));
    EXPECT_EQ(first.NomeArq(), QStringLiteral("2_10x15_Brilho_1_Praca_(1).jpg"));
    EXPECT_EQ(first.Item(), 1);
    EXPECT_EQ(first.Quantidade(), 2);
    EXPECT_EQ(first.Tamanho(), 10);
    EXPECT_EQ(first.Acabamento(), 1);
    EXPECT_EQ(first.Altura(), 102);
    EXPECT_EQ(first.Largura(), 152);
    EXPECT_EQ(first.StatusItem(), QStringLiteral("N"));
    EXPECT_EQ(first.Produto(), QStringLiteral("8"));
    EXPECT_EQ(back.Itens()[1]->Tamanho(), 11);
    EXPECT_EQ(back.Itens()[1]->Acabamento(), 2);
    EXPECT_EQ(back.Itens()[2]->Item(), 3);
}

// Stops end the rendering pass but keep files already written, and storing refuses an order with
// no rendered file.
TEST_F(RenderOrder, StopsLeaveNothingStoredAndItemsNeedTheirFiles)
{
    std::vector<TSlide> slides;
    slides.push_back(slide(QStringLiteral("a.jpg"), true));
    slides.push_back(slide(QStringLiteral("b.jpg"), true));
    // The second slide fails only when its turn comes. The first slide's file is still written and
    // reported in written[0][0].
    QFile::remove(slides[1].FileName()); // vanished after it was shown
    const QString folder = makeOrderFolder();
    std::atomic<bool> cancel{false};
    TRenderOutcome out = renderSlides(slides, folder, false, 2, 0, cancel);
    EXPECT_EQ(out.stop, TRenderOutcome::Stop::FileError);
    EXPECT_EQ(out.stopMessage, QStringLiteral("Erro ao renderizar o arquivo: ") + slides[1].FileName());
    EXPECT_FALSE(out.written[0][0].isEmpty());

    // A subfolder that cannot be made (a file stands where the render folder should be).
    const QString blocked = db.write(QStringLiteral("temp/blocked"), "x");
    // The error names the subfolder that could not be made, without a trailing slash.
    out = renderSlides(slides, blocked + QLatin1Char('/'), false, 2, 0, cancel);
    EXPECT_EQ(out.stop, TRenderOutcome::Stop::FolderError);
    EXPECT_EQ(out.stopMessage, QStringLiteral("Erro ao criar o diretório para renderizar os arquivos: ")
                                   + blocked + QStringLiteral("/10x15"));

    // Cancelled before the first entry.
    cancel = true;
    // The flag is read before the first entry, so the pass ends Cancelled without writing.
    out = renderSlides(slides, folder, false, 2, 0, cancel);
    EXPECT_EQ(out.stop, TRenderOutcome::Stop::Cancelled);

    // A slide marked rendered whose file is gone gives no item; no file at all stores nothing.
    slides[0].setRender(true);
    slides[0].SelectedPrintSize().setFileNameRender(folder + QStringLiteral("10x15/missing.jpg"));
    try {
        storeDigitalOrder({QStringLiteral("A"), QString(), QString(), folder}, pointers(slides));
        FAIL() << "an order without files was stored";
    } catch (const ELumivista &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nenhum arquivo foi renderizado."));
    }
    // The count is taken on the fixture's own fresh database, so 0 shows that the refused store
    // left no PEDIDOS row behind.
    const auto count = dbRead([](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("select count(*) from PEDIDOS"), {});
        q.next();
        return q.value(0).toInt();
    });
    EXPECT_EQ(count, 0);
}
