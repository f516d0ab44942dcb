// A traditional and a Nembrano binding composed on the binding form (offscreen) with real picture
// files, stored by "Enviar", then taken as the send queue takes them: registered on a real
// labserver and sent file by file.
#include "BindingFormSupport.h"
#include "LabServerProcess.h"
#include "NewOrderNotice.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

// Shares one labserver across the suite and counts new-order notices into avisos. Each test
// composes a binding on the form, stores it with enviar, then sends it with mandar the way the
// send queue does.
class BindingFormSend : public BindingFormFixture
{
protected:
    // Started once for the suite, so every test uses the same server. Orders pile up there, and
    // each test reads back only the order under its own remote number.
    static void SetUpTestSuite()
    {
        srv = new LabServerProcess();
        srv->start();
    }
    static void TearDownTestSuite()
    {
        // Clearing the static pointer after deleting means no later suite can reach a stopped
        // server through it.
        delete srv;
        srv = nullptr;
    }
    void SetUp() override
    {
        // Points the program at the running server before the base fixture sets up, then installs
        // a handler that counts each new-order notice; enviar expects exactly one per test.
        srv->pointProgramAt();
        BindingFormFixture::SetUp();
        setNewOrderHandler([this] { ++avisos; });
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so the handler, which captures this, cannot be called
        // after the fixture is gone.
        setNewOrderHandler({});
        BindingFormFixture::TearDown();
    }

    // Confirms the summary and presses "Enviar"; answers the stored order read back.
    std::unique_ptr<TPedidoEncad> enviar()
    {
        // The summary step must be reached first. Any messages the form collected are joined into
        // the failure output to show why it stopped earlier.
        EXPECT_EQ(form->etapa(), etResumo) << mensagens.join('\n').toStdString();
        // Checks the pixel size of the first rendered sheet.
        EXPECT_EQ(form->ficha(1).size(), QSize(2480, 3507));
        form->chkConfirmo()->setChecked(true);
        // With the confirmation box ticked, the click stores the order. It must leave no message,
        // raise exactly one notice and give a positive stored id.
        form->btnEnviar()->click();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join('\n').toStdString();
        EXPECT_EQ(avisos, 1);
        EXPECT_GT(form->idPedidoGravado(), 0);
        // Reloads the order from the database by its id, as the send queue would, instead of
        // reusing the form's own objects.
        return std::make_unique<TPedidoEncad>(form->idPedidoGravado());
    }

    // Registers the stored order and uploads its files; answers the server's record of it.
    QJsonObject mandar(TPedidoEncad &pedido)
    {
        // A fresh connection for each send. The false passed to the proxy is kept as given.
        TDSConnFactory factory(srv->user(), srv->password());
        TfrmServerMethodsClient proxy(factory.getDBXConn(), false);
        // Registering comes first and answers the server's number. That number is saved locally
        // before any upload, so the stored order already refers to its remote copy.
        const int remoto = proxy.InserirEncadernacao(&pedido);
        EXPECT_GT(remoto, 0);
        pedido.setIdRemoto(remoto);
        pedido.Save();
        for (const auto &item : pedido.Itens()) {
            // The local file is found at PathArq joined with NomeArq, the copy made in the order
            // folder.
            QFile f(item->PathArq() + item->NomeArq());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            EXPECT_TRUE(proxy.UploadImage(remoto, item->Item(), item->Tamanho(), item->NomeArq(),
                                          f, f.size()));
            // The item is marked "E" after its upload call. The order is the one the send queue
            // uses.
            item->updateStatus("E");
        }
        // Confirms the order after every file has gone out. The server's record, read through
        // srv->order, is what the tests check.
        EXPECT_TRUE(proxy.ArquivosOk(remoto));
        return srv->order(remoto);
    }

    // Static, so one server lives for the whole suite; it is defined below outside the class.
    static LabServerProcess *srv;
    // Per test: a fresh fixture starts at zero, so enviar's check of 1 counts only this test's
    // notice.
    int avisos = 0;
};

LabServerProcess *BindingFormSend::srv = nullptr;

} // namespace

// Walks every step of a traditional binding: customer data, album, box, pages and summary.
TEST_F(BindingFormSend, TraditionalBindingComposedStoredAndSent)
{
    form->edtNome()->setText("Ana Souza");
    form->edtFone()->setText("11987654321");
    form->memoObs()->setPlainText("Entregar até sexta");
    escolherTexto(form->cbTipo(), "Encadernação Tradicional");
    // Adds the parent album; the stored binding is expected to report Mae 1.
    form->btnMaeAdd()->click();
    form->avancarEtapa();
    auto &A = form->album1();
    escolherAlbum(A, "25x25", "Capa Fotográfica");
    escolherTexto(A.qtdeLaminas, "05 Lâminas");
    escolherPrimeiros(A.combos());
    // Engraving text is filled in only when the chosen options leave that field enabled, so the
    // test works with either catalog choice.
    if (A.textoGravacao->isEnabled())
        A.textoGravacao->setText("Ana & João");
    preencher(A.pers, "capa");
    form->avancarEtapa();
    // Asserts rather than expects, so the box-step calls never run against the wrong step.
    ASSERT_EQ(form->etapa(), etEstojo);
    escolherTexto(form->estojo().tipoEstojo, "Estojo Fotográfico");
    escolherPrimeiros(form->estojo().combos());
    if (form->estojo().textoGravacao->isEnabled())
        form->estojo().textoGravacao->setText("Família Souza");
    preencher(form->estojo().pers, "estojo");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etArquivos);
    preencherLaminas();
    form->avancarEtapa();

    auto pedido = enviar();
    ASSERT_NE(pedido->Encad(), nullptr);
    EXPECT_EQ(pedido->Encad()->Tipo(), "T");
    EXPECT_EQ(pedido->Encad()->Mae(), 1);
    EXPECT_EQ(pedido->Status(), "N");
    // The order's files sit in their own folder under temp/, the folder name expected here.
    EXPECT_TRUE(pedido->PathArq().endsWith("temp/05032024143015/"));
    // 2 cover files, 5 pages, 1 box file, each copied into the order folder.
    ASSERT_EQ(pedido->Itens().size(), 8u);
    // Index layout: 0–1 are the two cover personalisation files, 2–6 the five pages (index 6 is
    // page 005), and 7 is the box file.
    EXPECT_EQ(pedido->Itens()[0]->NomeArq(), "Pers_Capa_1.jpg");
    EXPECT_EQ(pedido->Itens()[6]->NomeArq(), "Alb_Lam_005.jpg");
    EXPECT_EQ(pedido->Itens()[7]->NomeArq(), "Pers_Etojo_1.jpg");
    for (const auto &item : pedido->Itens())
        EXPECT_TRUE(QFileInfo::exists(item->PathArq() + item->NomeArq()));

    const QJsonObject stored = mandar(*pedido);
    // The binding object sits at body.fields.FEncad. Its type names the concrete class the server
    // rebuilt, here the traditional one.
    const QJsonObject encad =
        stored.value("body").toObject().value("fields").toObject().value("FEncad").toObject();
    EXPECT_EQ(encad.value("type").toString(), "uEncadernacao.TEncadernacaoTradicional");
    const QJsonArray itens = stored.value("items").toArray();
    // One server item per local item, and each must have arrived complete.
    ASSERT_EQ(itens.size(), 8);
    for (const QJsonValue &i : itens)
        EXPECT_TRUE(i.toObject().value("complete").toBool());
}

// The Nembrano path: one album step holds size, cover, page count, box and colour, and its cover
// and box each show one personalisation frame.
TEST_F(BindingFormSend, NembranoBindingComposedStoredAndSent)
{
    form->edtNome()->setText("Bruno");
    escolherTexto(form->cbTipo(), "Nembrano");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etAlbumNB);
    auto &N = form->nembrano();
    escolherTexto(N.tamanho, "30x30");
    escolherTexto(N.capa, "Capa Fotográfica");
    escolherTexto(N.qtde, "10 Lâminas");
    escolherTexto(N.estojo, "Estojo Personalizado");
    escolherPrimeiros({N.cor});
    ASSERT_EQ(N.persCapa->quadros().size(), 1u);
    ASSERT_EQ(N.persEstojo->quadros().size(), 1u);
    form->avancarEtapa();
    // Advancing with empty personalisation frames keeps the form on the album step.
    EXPECT_EQ(form->etapa(), etAlbumNB); // frames without pictures
    preencher(N.persCapa, "nbcapa");
    preencher(N.persEstojo, "nbestojo");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etArquivos);
    // The page count chosen above, 10, gives 10 page frames on the files step.
    ASSERT_EQ(form->listaLaminas()->laminas().size(), 10u);
    // The first page's label shows its printed size and resolution as the form formats them.
    EXPECT_EQ(form->listaLaminas()->laminas()[0]->lblTamanho()->text(),
              "30,00 X 60,00 cm - 10 dpi");
    preencherLaminas();
    std::vector<TQuadroImagem *> quadros(form->listaLaminas()->laminas().begin(),
                                         form->listaLaminas()->laminas().end());
    // Waits for the page thumbnails before the last one, index 9, is checked for an image.
    esperarMiniaturas(quadros);
    EXPECT_FALSE(form->listaLaminas()->laminas()[9]->miniatura().isNull());
    form->avancarEtapa();

    auto pedido = enviar();
    ASSERT_NE(pedido->Encad(), nullptr);
    EXPECT_EQ(pedido->Encad()->Tipo(), "F");
    // 12 = cover file + box file + 10 pages, in that order, so index 11 is Lam_010.jpg.
    ASSERT_EQ(pedido->Itens().size(), 12u);
    EXPECT_EQ(pedido->Itens()[0]->NomeArq(), "PersCapa.jpg");
    EXPECT_EQ(pedido->Itens()[1]->NomeArq(), "PersEstojo.jpg");
    EXPECT_EQ(pedido->Itens()[11]->NomeArq(), "Lam_010.jpg");
    // The page items are expected to carry type "J".
    EXPECT_EQ(pedido->Itens()[11]->Tipo(), "J");

    const QJsonObject stored = mandar(*pedido);
    const QJsonArray itens = stored.value("items").toArray();
    ASSERT_EQ(itens.size(), 12);
    for (const QJsonValue &i : itens)
        EXPECT_TRUE(i.toObject().value("complete").toBool());
}
