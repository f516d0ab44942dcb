// Binding sheets: the thumbnail grid, the renderer's drawing rules, and each of the four sheet
// layouts drawn from a composed binding with real picture files, compared with golden pictures.
#include "BindingTestSupport.h"
#include "DbTestSupport.h"
#include "PictureFixtures.h"
#include "TestSupport.h"
#include "uTemplateFichas.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writes a solid-colour JPEG of w by h pixels at the folder's path for nome and returns that path,
// even when saving failed. The parent folder is created first, so a name with sub-folders can be
// written.
QString gravarFoto(const TempProgramFolder &dir, const QString &nome, int w, int h, QColor cor)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(cor);
    const QString path = dir.file(nome);
    QDir().mkpath(QFileInfo(path).path());
    // EXPECT rather than ASSERT: gtest's ASSERT macros return void and cannot be used in a
    // function returning QString. A failed save is recorded and the test goes on.
    EXPECT_TRUE(img.save(path, "JPG"));
    return path;
}

// Returns the first text element whose text matches exactly, or nullptr; callers that take ->rect
// straight away rely on the text being present.
const TElementoFicha *acharTexto(const TLayoutFicha &L, const QString &texto)
{
    for (const auto &e : L.filhos)
        if (e.tipo == TElementoFicha::tpTexto && e.texto == texto)
            return &e;
    return nullptr;
}

// Collects picture elements in the order they were added, which the tests read as the thumbnails'
// order. The pointers point into L.filhos and hold only while L is unchanged.
std::vector<const TElementoFicha *> imagens(const TLayoutFicha &L)
{
    std::vector<const TElementoFicha *> v;
    for (const auto &e : L.filhos)
        if (e.tipo == TElementoFicha::tpImagem)
            v.push_back(&e);
    return v;
}

// The mean absolute difference per channel of two pictures reduced to 310 by 438.
double diferenca(const QImage &a, const QImage &b)
{
    // Both pictures are resampled to one size, so a full-size sheet can be compared with the
    // smaller golden, and the smoothing evens out small glyph differences.
    const QSize s(310, 438);
    const QImage x = a.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    double soma = 0;
    for (int j = 0; j < s.height(); ++j)
        for (int i = 0; i < s.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            soma += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q));
        }
    // The sum covers three channels of every pixel, so the result lies from 0 to 255: a black
    // picture against a white one gives 255.
    return soma / (3.0 * s.width() * s.height());
}

// Compares with tests/data/sheets/<name>.png; LV_UPDATE_GOLDEN=1 writes the golden instead.
void compararComOuro(const QImage &img, const QString &nome)
{
    const QString ouro = QStringLiteral(LV_TEST_DATA_DIR "/sheets/") + nome + ".png";
    // In update mode the golden is written and the function returns without comparing, so every
    // sheet test passes in that run.
    if (qEnvironmentVariableIntValue("LV_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(ouro).path());
        // Goldens are kept at 620 by 877, about a quarter of the 2480 by 3507 sheet; diferenca
        // rescales both sides, so the stored size need not match.
        img.scaled(620, 877, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(ouro);
        return;
    }
    // A QImage loaded from a missing file is null, which the next line turns into a fatal failure
    // instead of a comparison with nothing.
    const QImage esperado(ouro);
    ASSERT_FALSE(esperado.isNull()) << "no golden picture " << ouro.toStdString();
    // Fonts differ a little between machines: a small mean difference is tolerated, a moved
    // block, a missing band or a missing thumbnail is not.
    EXPECT_LT(diferenca(img, esperado), 2.0) << nome.toStdString();
}

} // namespace

// 785 wide over 5 columns gives cells 153 wide with a 4-pixel gap (157 = 153 + 4). Three rows
// could each be about 200 high, but the height is capped at 153 / 1.5 = 102. The step down is
// therefore 106 and the picture keeps 102 - 17 = 85 under its caption.
TEST(SheetGrid, FifteenThumbnailsIn785By617)
{
    const TGradeMiniaturas g = gradeMiniaturas(15, 5, QRect(8, 504, 785, 617));
    EXPECT_EQ(g.linhas, 3);
    EXPECT_EQ(g.larguraCelula, 153);
    EXPECT_EQ(g.alturaCelula, 102); // limited to 153 / 1.5
    EXPECT_DOUBLE_EQ(g.alturaImagem, 85);
    EXPECT_EQ(g.passoX, 157);
    EXPECT_EQ(g.passoY, 106);

    // Three cover files in the double sheet's 2-column area: two rows, height not limited.
    const TGradeMiniaturas d = gradeMiniaturas(3, 2, QRect(384, 137, 409, 217));
    EXPECT_EQ(d.linhas, 2);
    EXPECT_EQ(d.larguraCelula, 200);
    EXPECT_EQ(d.alturaCelula, 106);
    // With no files there are no rows.
    EXPECT_EQ(gradeMiniaturas(0, 5, QRect(0, 0, 785, 617)).linhas, 0);
}

// Seven 60 by 40 files in five columns. Each cell has a 17-high caption on top and the picture
// below, so the first picture starts at 504 + 17 = 521. The sixth file opens the second row at y
// 504 + 106.
TEST(SheetGrid, InsertThumbsPlacesCaptionsAndPicturesRowByRow)
{
    TempProgramFolder dir;
    QStringList arquivos, nomes;
    for (int i = 1; i <= 7; ++i) {
        arquivos << gravarFoto(dir, QString("f%1.jpg").arg(i), 60, 40, Qt::red);
        nomes << QString("LAMINA - %1").arg(i);
    }
    // The seventh path names a file that was never written, so its thumbnail must fall back to the
    // built-in picture.
    arquivos[6] = dir.path() + "sumiu.jpg";
    TLayoutFicha L;
    // The elements go into the layout passed to insertThumbs, as the later call with vazio shows.
    TTemplateForm t(&L);
    t.insertThumbs(L, arquivos, nomes, 5, QRect(8, 504, 785, 617));
    const auto imgs = imagens(L);
    ASSERT_EQ(imgs.size(), 7u);
    EXPECT_EQ(imgs[0]->rect, QRectF(8, 521, 153, 85));
    EXPECT_EQ(imgs[1]->rect.x(), 165);
    EXPECT_EQ(imgs[5]->rect.topLeft(), QPointF(8, 504 + 106 + 17)); // second row
    // The sixth caption is the first cell of the second row: y 504 + 106 = 610, the cell's width
    // of 153 and the caption's height of 17.
    EXPECT_EQ(acharTexto(L, "LAMINA - 6")->rect, QRectF(8, 610, 153, 17));
    // The vanished file shows the built-in picture.
    EXPECT_EQ(imgs[6]->imagem.size(), QImage(":/icons/no_image.png").size());
    EXPECT_FALSE(imgs[0]->imagem.isNull());
    // No files: nothing added.
    TLayoutFicha vazio;
    t.insertThumbs(vazio, {}, {}, 5, QRect(8, 504, 785, 617));
    EXPECT_TRUE(vazio.filhos.empty());
}

// One landscape picture is written with each orientation tag from 1 to 8. Every thumbnail must
// come out wider than tall and close to the reference, so each tag's turn or mirror has to be
// undone on loading.
TEST(SheetGrid, ThumbnailsShowEveryOrientationUpright)
{
    TempProgramFolder dir;
    const QImage reference = asymmetricPicture(360, 240);
    QStringList arquivos, nomes;
    for (int tag = 1; tag <= 8; ++tag) {
        arquivos << writeOrientedJpeg(dir.file(QString("o%1.jpg").arg(tag)), reference, tag);
        nomes << QString("LAMINA - %1").arg(tag);
    }
    TLayoutFicha L;
    TTemplateForm t(&L);
    t.insertThumbs(L, arquivos, nomes, 5, QRect(8, 504, 785, 617));
    const auto imgs = imagens(L);
    ASSERT_EQ(imgs.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_GT(imgs[size_t(i)]->imagem.width(), imgs[size_t(i)]->imagem.height()) << "orientation " << i + 1;
        EXPECT_LT(pictureDistance(imgs[size_t(i)]->imagem, reference), 15) << "orientation " << i + 1;
    }
}

// The sheet renders layout units at 3.1 pixels each onto 2480 by 3507. The first box spans 100 to
// 200, so its centre 150 lands on pixel 465, and its middle height 125 on 387.
TEST(SheetRenderer, DrawsBoxesLinesAndTurnsPortraitPictures)
{
    TLayoutFicha L;
    L.caixa(100, 100, 100, 50);
    // A disabled element stays in the layout but is not drawn, so the second box's area, centred
    // on 350 * 3.1 = 1085, stays white.
    L.caixa(300, 100, 100, 50).habilitado = false;
    L.linha(100, 300, 200, 1, TElementoFicha::ldTopo, 2);
    QImage retrato(40, 80, QImage::Format_RGB32);
    retrato.fill(Qt::white);
    // The temporary QPainter is destroyed at the end of this statement, which finishes the
    // painting before the picture is handed to the layout.
    QPainter(&retrato).fillRect(0, 0, 40, 40, Qt::blue); // blue on top
    L.imagem(100, 400, 300, 100, retrato);
    TTemplateForm t(&L);
    const QImage img = t.getBitmap();
    ASSERT_EQ(img.size(), QSize(2480, 3507));
    EXPECT_EQ(img.pixelColor(465, 387), QColor(224, 224, 224)); // box fill at 3.1
    EXPECT_EQ(img.pixelColor(1085, 387), QColor(Qt::white));    // disabled box not drawn
    EXPECT_LT(img.pixelColor(600, 930).lightness(), 60);        // the line at y 300
    // Turned a quarter to the left: the blue top becomes the left half, fitted to the height.
    const QColor esquerda = img.pixelColor(int(250 * 3.1) - 100, int(450 * 3.1));
    const QColor direita = img.pixelColor(int(250 * 3.1) + 100, int(450 * 3.1));
    EXPECT_GT(esquerda.blue(), esquerda.red() + 100);
    EXPECT_GT(direita.red(), 200);
    // x 100 * 3.1 + 20 is about 106.5 in layout units: inside the box but left of the picture's
    // start at 150, so only background shows there.
    EXPECT_EQ(img.pixelColor(int(100 * 3.1) + 20, int(450 * 3.1)), QColor(Qt::white)); // centred
    EXPECT_LT(img.pixelColor(int(100 * 3.1), int(450 * 3.1)).lightness(), 60); // frame
}

// Members are built in declaration order, so the temporary database exists before dm and outlives
// it. SetUp fills the catalogs before the composer is made from dm.
class SheetLayouts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadDemoCatalogs();
        composer = std::make_unique<BindingComposer>(dm);
        cliente.setCodigo("10234");
        cliente.setNome("Estúdio Souza Fotografia");
        cliente.setVendedor("Marta");
    }

    TempDatabase db;
    TdmClient dm;
    std::unique_ptr<BindingComposer> composer;
    TDadosCliente cliente;
};

// Two covers, twelve pages and one box file give the 15 thumbnails. Colours cycle through four
// entries by n % 4, so neighbouring pages differ on the golden.
TEST_F(SheetLayouts, TraditionalWithTwelvePagesTwoCoversAndABoxFile)
{
    const QColor cores[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow};
    auto album = composer->tradicional("02", "2", 0, 0);
    album->addLamina(gravarFoto(db, "capa1.jpg", 300, 450, Qt::magenta), "PERSCAPA", "Pers_Capa",
                     "Pers_Capa_1.jpg", 1);
    album->addLamina(gravarFoto(db, "capa2.jpg", 300, 200, Qt::cyan), "PERSCAPA", "Pers_Capa",
                     "Pers_Capa_2.jpg", 2);
    for (int n = 1; n <= 12; ++n)
        album->addLamina(gravarFoto(db, QString("p%1.jpg").arg(n), 400, 200, cores[n % 4]),
                         "LAMINA", "Album", QString("Alb_Lam_%1.jpg").arg(n), n);
    auto caixa = composer->caixa("02", 0);
    caixa->addArqPers(gravarFoto(db, "estojo.jpg", 300, 200, Qt::gray), "PERSESTOJO",
                      "Pers_Etojo", "Pers_Etojo_1.jpg", 1);
    // The binding takes ownership of the album and the box; album and caixa are empty afterwards.
    TEncadernacaoTradicional encad(std::move(album), std::move(caixa));
    encad.setMae(2);
    encad.setObs("Entregar até sexta");

    TfTemplateTD ficha(&encad);
    ficha.fill(cliente);
    const TLayoutFicha &L = ficha.layout();
    EXPECT_TRUE(acharTexto(L, "Encadernação Tradicional - Listagem para Conferência"));
    // The customer code sits at y 50, inside the band from 41 to 70 that the customer-line test
    // checks.
    EXPECT_EQ(acharTexto(L, "10234")->rect.topLeft(), QPointF(123, 50));
    EXPECT_EQ(acharTexto(L, "25x25")->rect.topLeft(), QPointF(126, 100));
    // These values come from the composed binding, not from the customer set in SetUp.
    EXPECT_TRUE(acharTexto(L, "Ana & João 2024"));
    EXPECT_TRUE(acharTexto(L, "Família Souza"));
    EXPECT_TRUE(acharTexto(L, "Entregar até sexta"));
    // 15 thumbnails, three rows of five, in the order album files then box files.
    const auto imgs = imagens(L);
    ASSERT_EQ(imgs.size(), 15u);
    // The fifteenth file is column 4, row 2: x 8 + 4 * 157 = 636, and the picture's y is 521 + 2 *
    // 106 = 733.
    EXPECT_EQ(imgs[0]->rect.topLeft(), QPointF(8, 521));
    EXPECT_EQ(imgs[14]->rect.topLeft(), QPointF(8 + 4 * 157, 521 + 2 * 106));
    EXPECT_EQ(acharTexto(L, "PERSCAPA - 2")->rect.topLeft(), QPointF(165, 504));
    // Captions read as the file's purpose and its sequence. The box's only file takes the last
    // cell, whose caption sits at the row's top, 504 + 2 * 106 = 716.
    EXPECT_EQ(acharTexto(L, "PERSESTOJO - 1")->rect.topLeft(), QPointF(636, 716));

    const QImage img = ficha.getBitmap();
    ASSERT_EQ(img.size(), QSize(2480, 3507));
    compararComOuro(img, "tradicional");
}

// A box-only sheet keeps the album's captions enabled, while every text in the album value column
// (x 126 to 127) above y 395 must be disabled. The size 01 box has no files, so there is no
// thumbnail.
TEST_F(SheetLayouts, BoxOnlyShowsTheAlbumCaptionsWithoutValues)
{
    TEncadernacaoEstojo encad(composer->caixa("01", 0));
    encad.setMae(0);
    TfTemplateTD ficha(&encad);
    ficha.fill(cliente);
    const TLayoutFicha &L = ficha.layout();
    EXPECT_TRUE(acharTexto(L, "Tipo Capa:")->habilitado);
    EXPECT_TRUE(acharTexto(L, "Família Souza")->habilitado);
    int valoresAlbum = 0;
    for (const auto &e : L.filhos)
        if (e.tipo == TElementoFicha::tpTexto && e.rect.x() >= 126 && e.rect.x() <= 127 &&
            e.rect.y() < 395)
            valoresAlbum += e.habilitado ? 1 : 0;
    EXPECT_EQ(valoresAlbum, 0);
    EXPECT_TRUE(imagens(L).empty());
    compararComOuro(ficha.getBitmap(), "somente-estojo");
}

TEST_F(SheetLayouts, NembranoAndNembranoPrime)
{
    // A copy of the composed Nembrano album lends its catalog records to new albums built without
    // files, so only the files the test adds become thumbnails.
    auto nb = std::make_unique<TAlbumNembrano>(*composer->nembrano());
    TEncadernacaoNembrano encad(std::make_unique<TAlbumNembrano>(
        "F", "", nb->Tamanho(), nb->PersCapa(), nb->QtdeFotos(), nb->Revestimento(),
        nb->PersEstjo()));
    encad.Album()->addLamina(gravarFoto(db, "nb1.jpg", 400, 200, Qt::darkCyan), "LAMINA", "Album",
                             "Lam_001.jpg", 1);
    encad.setObs("Sem pressa");
    TfTemplateNE ficha(&encad);
    ficha.fill(cliente);
    EXPECT_TRUE(acharTexto(ficha.layout(), "Encadernação Nembrano - Listagem para Conferência"));
    EXPECT_EQ(acharTexto(ficha.layout(), "Capa:")->rect.topLeft(), QPointF(24, 105));
    EXPECT_EQ(acharTexto(ficha.layout(), "Sem pressa")->rect, QRectF(104, 161, 681, 48));
    ASSERT_EQ(imagens(ficha.layout()).size(), 1u);
    // The Nembrano thumbnail area starts at y 263; the picture sits below its 17-high caption.
    EXPECT_EQ(imagens(ficha.layout())[0]->rect.topLeft(), QPointF(8, 263 + 17));
    compararComOuro(ficha.getBitmap(), "nembrano");

    // A Nembrano binding without files: an empty thumbnail area.
    TEncadernacaoNembrano vazio(std::make_unique<TAlbumNembrano>("F", "", nb->Tamanho(),
                                                                 nb->PersCapa(), nb->QtdeFotos(),
                                                                 nb->Revestimento(),
                                                                 nb->PersEstjo()));
    TfTemplateNE f2(&vazio);
    f2.fill(cliente);
    EXPECT_TRUE(imagens(f2.layout()).empty());

    // The composed Prime binding names files that do not exist, so both of its thumbnails are the
    // built-in picture.
    TEncadernacaoNembranoPrime prime(composer->prime());
    prime.setObs("Prime");
    TfTemplateNP fp(&prime);
    fp.fill(cliente);
    EXPECT_TRUE(acharTexto(fp.layout(), "Encadernação Nembrano Prime - Listagem para Conferência"));
    EXPECT_EQ(acharTexto(fp.layout(), "Prime")->rect, QRectF(104, 145, 681, 57));
    EXPECT_EQ(acharTexto(fp.layout(), "Revestimento:")->rect.topLeft(), QPointF(352, 104));
    EXPECT_EQ(imagens(fp.layout()).size(), 2u); // its files are gone: "no_image" twice
    compararComOuro(fp.getBitmap(), "nembrano-prime");
}

// Page 1 holds the first album's three covers in a two-column area at x 384, y 137. Page 2 holds
// six pictures. There is no third page, so getBitmap(3) is null.
TEST_F(SheetLayouts, DoubleOnTwoPages)
{
    auto a1 = composer->tradicional("03", "1", 0, 0);
    for (int n = 1; n <= 3; ++n)
        a1->addLamina(gravarFoto(db, QString("c%1.jpg").arg(n), 300, 200, Qt::magenta),
                      "PERSCAPA", "Pers_Capa", QString("Pers_Capa_%1.jpg").arg(n), n);
    for (int n = 1; n <= 4; ++n)
        a1->addLamina(gravarFoto(db, QString("a%1.jpg").arg(n), 400, 200, Qt::blue), "LAMINA",
                      "Album", QString("Alb_Lam_%1.jpg").arg(n), n);
    auto a2 = composer->tradicional("03", "3", 0, 0, "Album2", "Alb2_Lam_");
    for (int n = 1; n <= 2; ++n)
        a2->addLamina(gravarFoto(db, QString("b%1.jpg").arg(n), 400, 200, Qt::darkGreen),
                      "LAMINA", "Album2", QString("Alb2_Lam_%1.jpg").arg(n), n);
    TEncadernacaoDupla encad(std::move(a1), std::move(a2), composer->caixa("03", 0));
    encad.setMae(1);
    TfTemplateDP ficha(&encad);
    ficha.fill(cliente);
    // Three cover files of the first album fill the 2-column area in two rows.
    std::vector<const TElementoFicha *> capas;
    for (auto *e : imagens(ficha.layout(1)))
        if (e->rect.x() >= 384 && e->rect.y() < 400)
            capas.push_back(e);
    ASSERT_EQ(capas.size(), 3u);
    // The third cover opens the second row: 137 plus the step of 110, plus its 17-high caption.
    EXPECT_EQ(capas[2]->rect.topLeft(), QPointF(384, 137 + 110 + 17));
    EXPECT_EQ(imagens(ficha.layout(2)).size(), 6u);
    EXPECT_TRUE(acharTexto(ficha.layout(2), "Lâminas - Álbum 2"));
    EXPECT_TRUE(ficha.getBitmap(3).isNull());
    compararComOuro(ficha.getBitmap(1), "dupla-1");
    compararComOuro(ficha.getBitmap(2), "dupla-2");

    // GerarFicha draws the same through the installed sheets.
    instalarFichas();
    EXPECT_EQ(encad.GerarFicha(2).size(), QSize(2480, 3507));
    setDesenhoFicha({});
}

// The customer line (code, name, seller, the blank total) of each sheet's first page, for short,
// usual and very long values: no two of its texts overlap where they are drawn, and each stays on
// the page's frame.
TEST_F(SheetLayouts, CustomerLineTextsNeverOverlapAtAnyLength)
{
    // 160 copies of a wide glyph, so every value is longer than the room its field has.
    const QString longo = QString(160, QChar('W'));
    const struct
    {
        QString codigo, nome, vendedor;
    } clientes[] = {
        {"1", "Ana", "Rui"},
        {"10234", "Estúdio Souza Fotografia", "Marta"},
        {"10234", "Estúdio Souza Fotografia", "Maria Aparecida dos Santos Ferreira"},
        {longo, longo, longo},
    };
    const TTipoEcadernacao tipos[] = {teTradicional, teNembrano, teNembranoPrime, teDupla};
    // Every customer is tried on each kind. Nembrano Prime also goes through TfTemplateNE here,
    // and the double binding is checked on its first page.
    for (const auto &c : clientes) {
        TDadosCliente cli;
        cli.setCodigo(c.codigo);
        cli.setNome(c.nome);
        cli.setVendedor(c.vendedor);
        for (TTipoEcadernacao tipo : tipos) {
            const auto encad = composer->compor(tipo);
            TLayoutFicha L;
            if (tipo == teDupla) {
                // compor(teDupla) returns the double binding behind a base pointer, and
                // TfTemplateDP takes it as its own type.
                TfTemplateDP f(static_cast<const TEncadernacaoDupla *>(encad.get()));
                f.fill(cli);
                // The layout is copied out because the form ends with this block.
                L = f.layout(1);
            } else if (tipo == teTradicional) {
                TfTemplateTD f(encad.get());
                f.fill(cli);
                L = f.layout();
            } else {
                TfTemplateNE f(encad.get());
                f.fill(cli);
                L = f.layout();
            }
            std::vector<std::pair<QString, QRectF>> linha; // text, where it is drawn
            // The customer line is the band of y between 41 and 70. areaDoTexto gives where each
            // text is actually drawn, which need not equal the element's rect.
            for (const auto &e : L.filhos)
                if (e.tipo == TElementoFicha::tpTexto && e.habilitado && e.rect.y() > 41 &&
                    e.rect.y() < 70)
                    linha.emplace_back(e.texto, TTemplateForm::areaDoTexto(e));
            const std::string caso =
                "kind " + std::to_string(int(tipo)) + ", seller " + c.vendedor.left(20).toStdString();
            ASSERT_EQ(linha.size(), 7u) << caso; // four captions, three values
            // When a text is missing, the failure is recorded and an empty QRectF returned. An
            // empty rect intersects nothing, so the later checks run on without reporting it
            // twice.
            const auto achar = [&](const QString &t) {
                for (const auto &[texto, area] : linha)
                    if (texto == t)
                        return area;
                ADD_FAILURE() << caso << ": no " << t.toStdString();
                return QRectF();
            };
            // The seller and the total are also checked on their own, so an overlap of these two
            // gets a report of its own.
            EXPECT_FALSE(achar(c.vendedor).intersects(achar("Total: __________________")))
                << caso;
            for (size_t i = 0; i < linha.size(); ++i) {
                // 8 and 793 are the frame's edges: 8 + 785, the same width as the thumbnail area.
                EXPECT_GE(linha[i].second.left(), 8) << caso << " " << linha[i].first.left(20).toStdString();
                EXPECT_LE(linha[i].second.right(), 793) << caso << " " << linha[i].first.left(20).toStdString();
                // Each pair is compared once, j always after i.
                for (size_t j = i + 1; j < linha.size(); ++j)
                    EXPECT_FALSE(linha[i].second.intersects(linha[j].second))
                        << caso << ": " << linha[i].first.left(20).toStdString() << " / "
                        << linha[j].first.left(20).toStdString();
            }
        }
    }
}
