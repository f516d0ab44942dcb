// The page file check: limits, texts, layout and painting, with real picture files.
#include "EncConferencia.h"
#include "ExifData.h"
#include "PictureFixtures.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage miniatura(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    return img;
}

} // namespace

TEST(PageCheck, LimitsOfA30By30PageAt300Dpi)
{
    struct Caso
    {
        uint32_t largura, altura;
        bool aceito;
    } casos[] = {
        {3543, 3543, true},  // 300 mm
        {3361, 3361, true},  // 285 mm once rounded
        {3726, 3726, true},  // 315 mm
        {3360, 3543, false}, // 284 mm wide
        {3727, 3543, false}, // 316 mm wide
        {3543, 3360, false}, // height alone too short
        {3543, 3727, false}, // height alone too long
        {3361, 3726, true},
    };
    for (const Caso &c : casos) {
        TConferenciaLamina k(300, 300, 300, 0);
        k.preparar("p.jpg", c.largura, c.altura, miniatura(10, 10), "");
        EXPECT_EQ(k.cabe(), c.aceito) << c.largura << "x" << c.altura;
    }
}

TEST(PageCheck, ResolutionZeroCountsAs300AndSidesAreCheckedAsStored)
{
    TConferenciaLamina k(254, 406, 0, 5);
    EXPECT_EQ(k.resolucao(), 300);
    // 254 x 406 mm at 300 dpi is 3000 x 4795 pixels (height x width).
    k.preparar("p.jpg", 4795, 3000, miniatura(10, 6), "300");
    EXPECT_TRUE(k.cabe());
    // The same picture stored sideways does not fit, whatever its orientation tag says.
    k.preparar("p.jpg", 3000, 4795, miniatura(6, 10), "300");
    EXPECT_FALSE(k.cabe());
}

TEST(PageCheck, TextsUseTheShortestDecimalsWithAComma)
{
    TConferenciaLamina k(254, 406, 300, 5);
    k.preparar("casamento.jpg", 4795, 3000, miniatura(10, 6), "300");
    EXPECT_EQ(k.textoArquivo(), "casamento.jpg (25,4cm X 40,6cm) Resolução: 300");
    EXPECT_EQ(k.textoTamanho(), "25,4cm X 40,6cm  resolução: 300 dpi.");
    EXPECT_EQ(k.textoMargem(), "Margem de Segurança: 5mm    ");
    TConferenciaLamina semMargem(300, 300, 300, 0);
    EXPECT_EQ(semMargem.textoMargem(), "");
    semMargem.preparar("x.png", 1000, 1000, miniatura(10, 10), "");
    // A picture that does not record its resolution says so instead of leaving the value blank.
    EXPECT_EQ(semMargem.textoArquivo(), "x.png (8,47cm X 8,47cm) Resolução: não informada");
    EXPECT_EQ(textoDecimalCurto(30.0), "30");
    EXPECT_EQ(arredondarPar(284.5), 284);
    EXPECT_EQ(arredondarPar(285.5), 286);
}

TEST(PageCheck, PreparesFromARealFileAndTurnsOnlyThePicture)
{
    TempProgramFolder dir;
    QImage img(500, 300, QImage::Format_RGB32);
    img.fill(Qt::green);
    const QString arquivo = dir.file("deitada.jpg");
    ASSERT_TRUE(img.save(arquivo, "JPG"));
    ExifData exif;
    exif.setOrientation(6);
    exif.setResolution(300);
    ASSERT_TRUE(exif.saveTo(arquivo));

    TConferenciaLamina k(100, 100, 300, 0);
    ASSERT_TRUE(k.preparar(arquivo));
    EXPECT_EQ(k.larguraArquivo(), 500u);
    EXPECT_EQ(k.alturaArquivo(), 300u);
    // 20 % of the stored size, shown upright: 60 wide, 100 high.
    EXPECT_EQ(k.miniatura().size(), QSize(60, 100));
    EXPECT_TRUE(k.textoArquivo().startsWith("deitada.jpg (2,54cm X 4,23cm) Resolução: 300"))
        << k.textoArquivo().toStdString();

    TConferenciaLamina ruim(100, 100, 300, 0);
    EXPECT_FALSE(ruim.preparar(dir.write("ruim.jpg", "isto não é uma imagem")));
    EXPECT_FALSE(ruim.pronto());
}

TEST(PageCheck, LayoutCentresThePictureAndThePageFrame)
{
    TConferenciaLamina k(200, 400, 300, 20); // a landscape page, twice as wide as high
    EXPECT_TRUE(k.areaImagem(QSizeF(753, 574)).isNull()); // not prepared: nothing
    k.preparar("p.jpg", 3000, 3000, miniatura(100, 100), "");
    const QSizeF base(753, 574);
    const QRectF area = k.areaImagem(base);
    EXPECT_EQ(area, QRectF((753 - 574) / 2.0, 0, 574, 574)); // too high for the width: fit height
    const QRectF quadro = k.quadroPagina(base);
    EXPECT_EQ(quadro, QRectF(area.x(), (574 - 287) / 2.0, 574, 287));
    const QRectF r = k.recorte(area, quadro);
    EXPECT_DOUBLE_EQ(r.left(), 0);
    EXPECT_DOUBLE_EQ(r.top(), 25);
    EXPECT_DOUBLE_EQ(r.bottom(), 75);

    // Painting: the red veil outside the frame, green margin bands inside it.
    QImage tela(753, 574, QImage::Format_RGB32);
    tela.fill(Qt::white);
    QPainter p(&tela);
    k.pintar(p, base);
    p.end();
    const QColor veu = tela.pixelColor(int(area.x()) + 5, 10);
    EXPECT_GT(veu.red(), veu.green() + 60) << "red veil";
    const QColor banda = tela.pixelColor(int(quadro.center().x()), int(quadro.top()) + 6);
    EXPECT_GT(banda.green(), banda.red() + 40) << "margin band";
    const QColor meio = tela.pixelColor(int(quadro.center().x()), int(quadro.center().y()));
    EXPECT_GT(meio.blue(), meio.red() + 60) << "the page shows the picture";
}

TEST(PageCheck, ThePicturesResolutionOnThePageAndItsWarning)
{
    // A 300 x 300 mm page at 300 dpi needs 3543 pixels a side; the lesser side counts.
    struct Caso
    {
        uint32_t largura, altura;
        int dpi;
        bool suficiente;
    } casos[] = {
        {3543, 3543, 300, true},
        {3726, 3726, 315, true},
        {3400, 3543, 288, false},
        {3543, 3361, 285, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.largura << " x " << c.altura);
        TConferenciaLamina k(300, 300, 300, 0);
        EXPECT_EQ(k.textoResolucao(), ""); // nothing before a file
        k.preparar("p.jpg", c.largura, c.altura, miniatura(10, 10), "");
        EXPECT_EQ(k.resolucaoNaLamina(), c.dpi);
        EXPECT_EQ(k.resolucaoSuficiente(), c.suficiente);
        const QString texto = QString("Resolução na lâmina: %1 dpi").arg(c.dpi);
        EXPECT_EQ(k.textoResolucao(), c.suficiente ? texto
                                                    : texto + " - abaixo dos 300 dpi da lâmina: a impressão pode sair sem nitidez.");
    }
}

TEST(PageCheck, ADamagedOrEmptyFileIsNotPrepared)
{
    TempProgramFolder dir;
    const QByteArray inteira = jpegBytes(1200, 1200);
    struct Caso
    {
        const char *nome;
        QByteArray conteudo;
        PictureLoader::Problem problema;
    } casos[] = {
        {"cortada.jpg", inteira.left(inteira.size() / 2), PictureLoader::Problem::Damaged},
        {"vazia.jpg", QByteArray(), PictureLoader::Problem::Empty},
        {"enorme.jpg", hugeHeaderJpeg(65500), PictureLoader::Problem::Damaged},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TConferenciaLamina k(100, 100, 300, 0);
        EXPECT_FALSE(k.preparar(dir.write(c.nome, c.conteudo)));
        EXPECT_FALSE(k.pronto());
        EXPECT_EQ(k.problema(), c.problema);
    }
    TConferenciaLamina k(100, 100, 300, 0);
    EXPECT_TRUE(k.preparar(dir.write("inteira.jpg", inteira)));
    EXPECT_EQ(k.problema(), PictureLoader::Problem::None);
}
