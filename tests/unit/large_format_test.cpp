// The large-format order's computations: millimetres and the size label, the size's limits, the
// product's warning, the copy's name, the streamed copy and the one-item order.
#include "CopiaArquivo.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "GrandesFormatosCore.h"
#include "LvError.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"
#include "TestSupport.h"
#include "uDMClient.h"
#include "uTypes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace GrandesFormatos;

namespace {

// The failure message in CheckImageSizeTable prints vert and hor as Tam_Vert and Tam_Hor, and max1
// and max2 as TamanhoMaximo1 and TamanhoMaximo2. The other arguments are the same for every case.
TTamanhos tamanho(int vert, int hor, int max1, int max2, int resolucao = 150)
{
    return TTamanhos(41, QStringLiteral("Banner"), vert, hor, resolucao, 30, max1, max2, 0, 0,
                     QStringLiteral("G"), QStringLiteral("G"));
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    // The fixed seed makes the content the same on every run, while still being varied enough that
    // a shifted, repeated or dropped block would break the comparison.
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(gen.generate() & 0xFF);
    return b;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are listed as well, so a leftover temporary file from a failed
    // copy would still show up in the checks.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Gives the ELumivista message, or an empty string when work finishes without throwing. Any other
// exception passes through to the test.
QString messageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ELumivista &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(LargeFormatSizes, MillimetresRoundHalvesToEven)
{
    struct Case { int px, res, mm; };
    // mm = px * 25.4 / res. 7087 at 120 gives 1500.06, so 1500. 25, 45 and 15 at 254 give exactly
    // 2.5, 4.5 and 1.5, which round to 2, 4 and 2. A resolution of 0 gives 0 instead of a
    // division.
    const Case cases[] = {
        {7087, 120, 1500}, {4724, 120, 1000},
        {25, 254, 2}, {45, 254, 4}, {15, 254, 2}, // exact halves go to the even neighbour
        {1, 254, 0}, {0, 150, 0},
        {5906, 150, 1000},                           // 1000.08 mm
        {100, 0, 0},                                 // a size without resolution measures nothing
    };
    for (const Case &c : cases)
        EXPECT_EQ(mmFromPixels(c.px, c.res), c.mm) << c.px << " px at " << c.res;
}

TEST(LargeFormatSizes, LabelShowsHeightFirstInCentimetres)
{
    struct Case { int w, h, res; const char *label; };
    // The label is built from whole millimetres: 2474 px at 150 is 418.93 mm, which becomes 419
    // and so "41,90", not 41,89. 3508 px is 594 mm, so "59,40". The decimal separator is a comma.
    const Case cases[] = {
        {7087, 4724, 120, "100,00 X 150,00"},
        {3508, 2474, 150, "41,90 X 59,40"},
        {2474, 3508, 150, "59,40 X 41,90"},
        {1, 1, 150, "0,00 X 0,00"},
        {600, 600, 0, "0,00 X 0,00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tamanhoImpressaoLabel(c.w, c.h, c.res), QString::fromUtf8(c.label));
    EXPECT_EQ(kTamanhoVazio, QStringLiteral("0,00 X 0,00"));
}

TEST(LargeFormatSizes, CheckImageSizeTable)
{
    const QString fora = QStringLiteral("Arquivo fora do tamanho especificado.");
    const QString ambos = QStringLiteral("A imagem não pode exceder o tamanho máximo de: 1500x900 / 900x1500 mm");
    const QString um = QStringLiteral("O menor lado da imagem não pode exceder o tamanho máximo de: 900 mm");
    struct Case { TTamanhos tam; int w, h; QString msg; };
    // Tolerance cases: 1010 x 1490 and 990 x 1510 pass, while 1011 and 1489 fail. A size that is
    // the same but swapped passes too. 600 x 900 keeps the ratio and still fails.
    const Case cases[] = {
        // fixed 1000 x 1500, 10 mm either way, whatever the orientation
        {tamanho(1000, 1500, 0, 0), 1010, 1490, {}},
        {tamanho(1000, 1500, 0, 0), 1490, 1010, {}},
        {tamanho(1500, 1000, 0, 0), 1000, 1500, {}},
        {tamanho(1000, 1500, 0, 0), 990, 1510, {}},
        {tamanho(1000, 1500, 0, 0), 1011, 1500, fora},
        {tamanho(1000, 1500, 0, 0), 1000, 1489, fora},
        {tamanho(1000, 1500, 0, 0), 600, 900, fora},
        // both limits: the longer side against the larger, the shorter against the smaller
        {tamanho(0, 0, 900, 1500), 1600, 800, ambos},
        {tamanho(0, 0, 900, 1500), 800, 1500, {}},
        {tamanho(0, 0, 900, 1500), 1500, 800, {}},
        {tamanho(0, 0, 1500, 900), 900, 1500, {}},
        {tamanho(0, 0, 900, 1500), 901, 1000, ambos},
        // one limit: the shorter side only
        {tamanho(0, 0, 900, 0), 2000, 900, {}},
        {tamanho(0, 0, 900, 0), 900, 2000, {}},
        {tamanho(0, 0, 900, 0), 2000, 901, um},
        {tamanho(0, 0, 0, 900), 901, 2000, um},
        // no limits at all
        {tamanho(0, 0, 0, 0), 9000, 9000, {}},
        // a fixed size that passes its tolerance still meets its limits
        {tamanho(1000, 1500, 900, 0), 1000, 1500, QStringLiteral("O menor lado da imagem não pode exceder o tamanho máximo de: 900 mm")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkImageSize(c.tam, c.w, c.h), c.msg)
            << c.w << " x " << c.h << " against " << c.tam.Tam_Vert() << "x" << c.tam.Tam_Hor()
            << " max " << c.tam.TamanhoMaximo1() << "/" << c.tam.TamanhoMaximo2();
}

TEST(LargeFormatSizes, ProductWarningWhenTheShorterSideExceedsTheThreshold)
{
    const QString text = QStringLiteral(" Emendas acima de 1 metro. ");
    const TProdutoFinal banner(30, 1000, QStringLiteral("Banner"), text);
    // The threshold is 1000 mm and the shorter side must exceed it: 1100 warns, and exactly 1000
    // does not.
    EXPECT_EQ(productWarning(banner, 1200, 1100), text); // shown untrimmed
    EXPECT_EQ(productWarning(banner, 1100, 1200), text);
    EXPECT_EQ(productWarning(banner, 1200, 1000), QString());
    // A text of only spaces, or a threshold of 0, gives no warning at any size.
    EXPECT_EQ(productWarning(TProdutoFinal(30, 1000, QStringLiteral("Banner"), QStringLiteral("   ")), 2000, 2000), QString());
    EXPECT_EQ(productWarning(TProdutoFinal(30, 0, QStringLiteral("Banner"), text), 2000, 2000), QString());
}

TEST(LargeFormatNames, CopyNameAndConfirmation)
{
    // Material, product, size and the source's file name are joined by underscores, and the file
    // name keeps its accents, spaces and case.
    EXPECT_EQ(nomeArquivo(QStringLiteral("Lona Fosca"), QStringLiteral("Banner"), QStringLiteral("Banner 100x150"),
                          QStringLiteral("/home/ana/Fotos/Praça (1).JPG")),
              QStringLiteral("Lona Fosca_Banner_Banner 100x150_Praça (1).JPG"));
    // catalog texts never make the copy leave the order folder
    EXPECT_EQ(nomeArquivo(QStringLiteral("Lona/Fosca"), QStringLiteral("..\\Banner"), QStringLiteral("60/90"),
                          QStringLiteral("/tmp/a.png")),
              QStringLiteral("Lona_Fosca_.._Banner_60_90_a.png"));
    EXPECT_EQ(filtroDialogo(kFiltroImagens), QStringLiteral("Imagens (*.jpg *.jpeg *png *.bmp)"));
    // The two lines of the message are separated by \r.
    EXPECT_EQ(confirmacaoEnvio(QStringLiteral("100,00 X 150,00")),
              QStringLiteral("O arquivo será impresso no tamanho 100,00 X 150,00\rDeseja continuar?"));
}

TEST(LargeFormatPicture, SizeFromHeaderOrByDecodingAndReducedPreview)
{
    TempProgramFolder folder;
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString png = folder.file(QStringLiteral("a.png"));
    ASSERT_TRUE(img.save(png));
    // a PNG named .jpg: the header reader refuses it, the content still tells the size
    const QString disguised = folder.file(QStringLiteral("b.jpg"));
    ASSERT_TRUE(QFile::copy(png, disguised));
    const QString garbage = folder.write(QStringLiteral("c.jpg"), QByteArray("not a picture at all"));

    int w = -1, h = -1;
    EXPECT_TRUE(lerTamanhoImagem(png, w, h));
    EXPECT_EQ(QSize(w, h), QSize(640, 480));
    EXPECT_TRUE(lerTamanhoImagem(disguised, w, h));
    EXPECT_EQ(QSize(w, h), QSize(640, 480));
    EXPECT_FALSE(lerTamanhoImagem(garbage, w, h));
    // A failure sets both outputs to 0, overwriting the earlier 640 x 480.
    EXPECT_EQ(QSize(w, h), QSize(0, 0));
    EXPECT_FALSE(lerTamanhoImagem(folder.file(QStringLiteral("missing.png")), w, h));

    const QImage thumb = miniatura(png, 640, 480, QSize(400, 400));
    // The 400 x 400 box would allow 400 x 300, so the box is only an upper bound; with 64 x 64 it
    // binds, giving 64 x 48.
    EXPECT_EQ(thumb.size(), QSize(128, 96)); // a fifth of each side
    EXPECT_EQ(miniatura(png, 640, 480, QSize(64, 64)).size(), QSize(64, 48));
    EXPECT_TRUE(miniatura(garbage, 640, 480, QSize(64, 64)).isNull());
}

TEST(LargeFormatPicture, BmpPreviewReadsOnlyTheRowsItNeeds)
{
    TempProgramFolder folder;
    // top half green, bottom half red, a blue right edge; Qt writes BMP rows bottom-up
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::green);
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            img.setPixel(x, y, x >= 360 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
    const QString bmp = folder.file(QStringLiteral("faixas.bmp"));
    ASSERT_TRUE(img.save(bmp, "BMP"));
    // 400 x 200 into 40 x 40 is a tenth, so 40 x 20. The blue edge from x = 360 maps to column 36,
    // so column 39 is blue. Bottom-up rows have to come out with green on top, both from
    // bmpReduzido and through miniatura.
    for (const QImage &small : {bmpReduzido(bmp, QSize(40, 40)), miniatura(bmp, 400, 200, QSize(40, 40))}) {
        ASSERT_EQ(small.size(), QSize(40, 20));
        EXPECT_EQ(small.pixel(5, 2), qRgb(0, 255, 0));
        EXPECT_EQ(small.pixel(5, 17), qRgb(255, 0, 0));
        EXPECT_EQ(small.pixel(39, 17), qRgb(0, 0, 255));
    }
    // A BMP signature followed by nothing usable gives a null image, not an exception.
    EXPECT_TRUE(bmpReduzido(folder.write(QStringLiteral("x.bmp"), "BMnot really"), QSize(40, 40)).isNull());

    // a BMP far beyond what Qt agrees to decode whole (9000 x 7000 x 3 bytes, sparse zeros)
    QByteArray head;
    head += "BM";
    // 9000 * 3 = 27,000 bytes per row, already a multiple of 4 so no padding, and 189,000,000
    // bytes of pixels after the 54 header bytes.
    const qint64 stride = 9000 * 3, data = stride * 7000;
    Fixture::putLE32(head, 54 + data);
    Fixture::putLE32(head, 0);
    Fixture::putLE32(head, 54);
    Fixture::putLE32(head, 40);
    Fixture::putLE32(head, 9000);
    Fixture::putLE32(head, -7000); // top-down rows
    Fixture::putLE16(head, 1);
    Fixture::putLE16(head, 24);
    // The six zero words fill the rest of the 40-byte info header (compression, image size,
    // resolutions, colour counts).
    for (int i = 0; i < 6; ++i)
        Fixture::putLE32(head, 0);
    const QString big = folder.write(QStringLiteral("enorme.bmp"), head);
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Growing the file to its full size gives zero pixels without writing them.
        ASSERT_TRUE(f.resize(54 + data));
    }
    // 9000 / 25 = 360 and 7000 / 25 = 280. Only the rows that the preview samples need to be read.
    const QImage thumb = miniatura(big, 9000, 7000, QSize(360, 360));
    EXPECT_EQ(thumb.size(), QSize(360, 280));
}

TEST(LargeFormatPicture, ThePreviewIsUprightForEveryOrientation)
{
    TempProgramFolder folder;
    const QImage reference = asymmetricPicture(900, 600);
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(testing::Message() << "orientation " << tag);
        const QString path = writeOrientedJpeg(folder.file(QStringLiteral("o%1.jpg").arg(tag)), reference, tag);
        int w = 0, h = 0;
        // For tags 5 to 8 the stored size is 600 x 900, while the preview is still the upright 180
        // x 120.
        ASSERT_TRUE(lerTamanhoImagem(path, w, h)); // the stored size: the print is a byte copy
        const Previa p = previa(path, w, h, QSize(360, 360));
        EXPECT_TRUE(p.aceita());
        EXPECT_EQ(p.imagem.size(), QSize(180, 120)); // a fifth of the upright sides
        EXPECT_LT(pictureDistance(p.imagem, reference), 15);
    }
}

TEST(LargeFormatPicture, DamagedFilesAreRefusedAndVeryLargeOnesStillTaken)
{
    using P = PictureLoader::Problem;
    TempProgramFolder folder;
    const QByteArray jpeg = jpegBytes(1200, 800);
    const QString bmp = Fixture::writeBmp(folder.file(QStringLiteral("inteira.bmp")), 400, 300, true);
    QFile b(bmp);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray bmpBytes = b.readAll();
    b.close();
    struct Case
    {
        const char *name;
        QByteArray content;
        qint64 limit;
        P problem;
        bool taken;
    };
    // The problem and whether the file is taken are separate: TooLarge still accepts the file for
    // the byte copy, while Damaged refuses it.
    const Case cases[] = {
        {"whole.jpg", jpeg, 1 << 30, P::None, true},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), 1 << 30, P::Damaged, false},
        {"header.jpg", headerOnly(jpeg), 1 << 30, P::Damaged, false},
        {"huge.jpg", hugeHeaderJpeg(65500), 1 << 30, P::Damaged, false},
        {"cut.bmp", bmpBytes.left(bmpBytes.size() / 2), 1 << 30, P::Damaged, false},
        // Beyond the memory limit even at a reduced scale: no preview, but the byte copy is fine.
        {"big.jpg", jpegBytes(1200, 800, false, true), 64 << 10, P::TooLarge, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write(QString::fromLatin1(c.name), c.content);
        PictureLoader::setMemoryLimit(c.limit);
        int w = 0, h = 0;
        // The result is not checked. The fallback on the next line gives previa a non-zero size
        // for any file the reader cannot size.
        lerTamanhoImagem(path, w, h);
        const Previa p = previa(path, w > 0 ? w : 1200, h > 0 ? h : 800, QSize(360, 360));
        EXPECT_EQ(p.problema, c.problem);
        EXPECT_EQ(p.aceita(), c.taken);
        EXPECT_EQ(p.imagem.isNull(), c.problem != P::None);
    }
    PictureLoader::setMemoryLimit(qint64(1024) << 20);
}

TEST(LargeFormatCopy, StreamedCopyIsIdenticalAndReportsProgress)
{
    TempProgramFolder folder;
    const QByteArray data = randomBytes(1000 * 1000 + 123);
    const QString src = folder.write(QStringLiteral("src/foto.jpg"), data);
    const QString destDir = folder.path() + QStringLiteral("pedido/");
    QDir().mkpath(destDir);
    const QString dest = destDir + QStringLiteral("copia.jpg");
    // The existing file of the same name has to be replaced; afterwards it is the only entry, so
    // no temporary file is left beside it.
    folder.write(QStringLiteral("pedido/copia.jpg"), "an older file of the same name");

    std::vector<qint64> seen;
    copiarArquivo(src, dest, [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, data.size());
        seen.push_back(done);
        return true;
    }, 64 * 1024);
    EXPECT_EQ(folder.read(QStringLiteral("pedido/copia.jpg")), data);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), data.size());
    EXPECT_EQ(seen.front(), 64 * 1024); // one block at a time, never the whole file
    EXPECT_EQ(entriesOf(destDir), QStringList{QStringLiteral("copia.jpg")});
}

TEST(LargeFormatCopy, FailuresLeaveNoPartialCopy)
{
    TempProgramFolder folder;
    const QByteArray data = randomBytes(300 * 1000);
    const QString src = folder.write(QStringLiteral("foto.bmp"), data);
    const QString destDir = folder.path() + QStringLiteral("pedido/");
    QDir().mkpath(destDir);
    const QString dest = destDir + QStringLiteral("copia.bmp");

    // the picture vanished before the copy
    QString msg = messageOf([&] { copiarArquivo(folder.file(QStringLiteral("sumiu.bmp")), dest); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("O arquivo ")) && msg.endsWith(QStringLiteral("sumiu.bmp não foi encontrado.")))
        << msg.toStdString();
    EXPECT_TRUE(entriesOf(destDir).isEmpty());

    // cancelled half-way
    msg = messageOf([&] { copiarArquivo(src, dest, [](qint64 done, qint64) { return done < 100 * 1000; }, 50 * 1000); });
    EXPECT_TRUE(msg.contains(QStringLiteral("foi cancelada"))) << msg.toStdString();
    EXPECT_TRUE(entriesOf(destDir).isEmpty());

    // the disk fills up: the process may not write files beyond 100 kB
    folder.write(QStringLiteral("pedido/copia.bmp"), "kept");
    // Without ignoring SIGXFSZ, writing past the limit would end the test process; ignored, the
    // write fails with an error that copiarArquivo turns into an exception.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 300,000 bytes in 32,768-byte blocks: three blocks (98,304) fit under 100,000, and the fourth
    // goes past it.
    small.rlim_cur = 100 * 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    msg = messageOf([&] { copiarArquivo(src, dest, {}, 32 * 1024); });
    // Set back before the checks, so that a failed expectation cannot leave the limit in place for
    // the rest of the run.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Erro ao gravar o arquivo "))) << msg.toStdString();
    EXPECT_EQ(entriesOf(destDir), QStringList{QStringLiteral("copia.bmp")});
    // After the failed write, the older file of the same name is unchanged and nothing else is in
    // the folder.
    EXPECT_EQ(folder.read(QStringLiteral("pedido/copia.bmp")), QByteArray("kept")); // untouched
}

TEST(LargeFormatCopy, WorkerThreadCopiesAndReports)
{
    TempProgramFolder folder;
    const QByteArray data = randomBytes(9 * 1000 * 1000);
    const QString src = folder.write(QStringLiteral("grande.png"), data);
    const QString dest = folder.file(QStringLiteral("copia.png"));

    TCopiaArquivo copia;
    QSignalSpy progress(&copia, &TCopiaArquivo::progresso);
    QSignalSpy done(&copia, &TCopiaArquivo::concluida);
    copia.iniciar(src, dest);
    // executando is already true right after iniciar returns, so the copy runs on its own thread
    // while this one waits on the spy.
    EXPECT_TRUE(copia.executando());
    ASSERT_TRUE(done.wait(60000));
    EXPECT_FALSE(copia.executando());
    // An empty message in concluida means success.
    EXPECT_EQ(done.at(0).at(0).toString(), QString());
    EXPECT_EQ(folder.read(QStringLiteral("copia.png")), data);
    ASSERT_FALSE(progress.isEmpty());
    // Progress is reported in percent, ending at 100.
    EXPECT_EQ(progress.last().at(0).toInt(), 100);

    // a second copy from a source that vanished reports why
    copia.iniciar(folder.file(QStringLiteral("nada.png")), folder.file(QStringLiteral("copia2.png")));
    ASSERT_TRUE(done.wait(60000));
    EXPECT_TRUE(done.at(1).at(0).toString().contains(QStringLiteral("não foi encontrado")));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("copia2.png"))));
}

TEST(LargeFormatOrder, NoOrderWithoutANameOrCopies)
{
    const struct
    {
        const char *nome;
        double quantidade;
        const char *falta;
    } cases[] = {{"Ana", 1, ""},
                 {"", 1, "Informe o nome do cliente."},
                 {" \t", 2, "Informe o nome do cliente."},
                 {"Ana", 0, "Informe a quantidade de cópias (de 1 a 100)."},
                 {"Ana", 0.4, "Informe a quantidade de cópias (de 1 a 100)."}};
    for (const auto &c : cases) {
        EXPECT_EQ(informacaoFaltando(QString::fromUtf8(c.nome), c.quantidade), QString::fromUtf8(c.falta)) << c.nome;
        Escolha e;
        e.nome = QString::fromUtf8(c.nome);
        e.quantidade = c.quantidade;
        // montarPedido only has to throw ELumivista where informacaoFaltando gives a message.
        if (*c.falta)
            EXPECT_THROW(montarPedido(e, QStringLiteral("/p/"), QStringLiteral("a.jpg")), ELumivista) << c.nome;
    }
}

TEST(LargeFormatOrder, OneItemOrderIsStoredWithTheSizesCodes)
{
    TempDatabase db;
    Escolha e;
    e.idMaterial = 20;
    e.idProdutoFinal = 30;
    e.idTamanho = 41;
    e.classe = QStringLiteral("G");
    e.tipoPedido = QStringLiteral("G");
    e.mmWidth = 1500;
    e.mmHeight = 1000;
    e.nome = QStringLiteral("Ana Souza");
    e.fone = QStringLiteral("11999998888");
    e.observacao = QStringLiteral("Entregar na loja");
    // 2.5 is stored as 2.
    e.quantidade = 2.5; // rounded halves to even
    const QString folder = db.path() + QStringLiteral("temp/13122026013000/");
    // montarPedido only builds the order. Save writes it and assigns IdPedido, and TPedido(id)
    // then reads it back from the TempDatabase.
    auto pedido = montarPedido(e, folder, QStringLiteral("Lona Fosca_Banner_Banner 100x150_a.jpg"));
    pedido->Save();
    ASSERT_GT(pedido->IdPedido(), 0);

    TPedido lido(pedido->IdPedido());
    EXPECT_EQ(lido.Nome(), e.nome);
    EXPECT_EQ(lido.Fone(), e.fone);
    EXPECT_EQ(lido.Observacao(), e.observacao);
    EXPECT_EQ(lido.PathArq(), folder);
    EXPECT_EQ(lido.Status(), StatusPedido::Aguardando);
    ASSERT_EQ(lido.Itens().size(), 1u);
    const TItemPedido &it = *lido.Itens()[0];
    EXPECT_EQ(it.Item(), 1);
    EXPECT_EQ(it.Classe(), QStringLiteral("G"));
    EXPECT_EQ(it.Tipo(), QStringLiteral("G"));
    EXPECT_EQ(it.PathArq(), folder);
    EXPECT_EQ(it.NomeArq(), QStringLiteral("Lona Fosca_Banner_Banner 100x150_a.jpg"));
    EXPECT_EQ(it.Quantidade(), 2);
    EXPECT_EQ(it.Tamanho(), 41);
    // Acabamento comes from idMaterial (20), Altura from mmHeight, Largura from mmWidth, and
    // Produto holds idProdutoFinal as text.
    EXPECT_EQ(it.Acabamento(), 20);
    EXPECT_EQ(it.Altura(), 1000);
    EXPECT_EQ(it.Largura(), 1500);
    EXPECT_EQ(it.StatusItem(), StatusItem::Enviar);
    EXPECT_EQ(it.Produto(), QStringLiteral("30"));
}
