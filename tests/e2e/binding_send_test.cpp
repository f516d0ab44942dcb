// Binding orders stored locally, read back as the send queue reads them, registered on a real
// labserver with InserirEncadernacao and sent with their files.
#include "BindingTestSupport.h"
#include "DbTestSupport.h"
#include "EncGravacao.h"
#include "EncMarshal.h"
#include "LabServerProcess.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <set>

namespace {

// Every object id of a marshalled tree, with the classes that carry them.
void collectIds(const QJsonValue &v, std::vector<int> &ids, std::multiset<QString> &types)
{
    // Arrays are walked element by element. Any other non-object value adds nothing.
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            collectIds(e, ids, types);
        return;
    }
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    // Only objects that carry both "type" and "fields" count as marshalled objects. Plain objects
    // without them are neither counted nor walked into, and a missing "id" is recorded as 0.
    if (o.contains("type") && o.contains("fields")) {
        ids.push_back(o.value("id").toInt());
        types.insert(o.value("type").toString());
        for (const QJsonValue &f : o.value("fields").toObject())
            collectIds(f, ids, types);
    }
}

// One binding kind and the counts its marshalled tree must show.
struct KindCase
{
    // Used both by PrintTo and by the name generator for each instantiated test.
    const char *name;
    // The binding kind handed to the composer; codigoTipoEncadernacao turns it into the FTipo code
    // the server must hold.
    TTipoEcadernacao tipo;
    // The class name the server must report, without the "uEncadernacao." prefix that the test
    // adds.
    const char *classe;
    int laminas;     // TLamina objects in the tree (= items)
    int registros;   // catalog records in the tree
};

// gtest prints a parameter with this instead of dumping its bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each instance composes one binding kind, stores it in a temporary database, and registers and
// sends it on a labserver shared by the suite.
class BindingSend : public ::testing::TestWithParam<KindCase>
{
protected:
    static void SetUpTestSuite()
    {
        srv = new LabServerProcess();
        srv->start();
    }
    static void TearDownTestSuite()
    {
        delete srv;
        srv = nullptr;
    }
    void SetUp() override
    {
        srv->pointProgramAt();
        // Loads the demo catalogs before the composer is built on dm, since the composed bindings
        // take their records from them.
        loadDemoCatalogs();
        composer = std::make_unique<BindingComposer>(dm);
        // Every composed order keeps its files in this folder of the temporary database.
        composer->pasta = db.path() + "temp/03062024090000/";
    }

    static LabServerProcess *srv;
    TempDatabase db;
    TdmClient dm;
    std::unique_ptr<BindingComposer> composer;
};

LabServerProcess *BindingSend::srv = nullptr;

TEST_P(BindingSend, IsRegisteredWithItsTreeAndItsFilesArrive)
{
    const KindCase &c = GetParam();
    // Composes a binding of the case's kind, wraps it in an order, and stores it with
    // gravarPedidoEncad.
    auto composto = composer->pedido(composer->compor(c.tipo));
    gravarPedidoEncad(*composto);
    // The copies the form would have put in the order folder.
    for (const auto &item : composto->Itens())
        db.write(QString(item->PathArq() + item->NomeArq()).mid(db.path().size()),
                 QByteArray(1000 + item->Item(), char('a' + item->Item())));

    // The send queue's steps: load, register, remember the server's number, upload, confirm.
    TPedidoEncad pedido(composto->IdPedido());
    // Reloaded by id the way the send queue loads it; the binding must come back with it.
    ASSERT_NE(pedido.Encad(), nullptr);
    TDSConnFactory factory(srv->user(), srv->password());
    TfrmServerMethodsClient proxy(factory.getDBXConn(), false);
    const int remoto = proxy.InserirEncadernacao(&pedido);
    // The server's order numbers are expected above 1000.
    ASSERT_GT(remoto, 1000);
    pedido.setIdRemoto(remoto);
    pedido.Save();
    for (const auto &item : pedido.Itens()) {
        QFile f(item->PathArq() + item->NomeArq());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        EXPECT_TRUE(proxy.UploadImage(remoto, item->Item(), item->Tamanho(), item->NomeArq(), f,
                                      f.size()));
        item->updateStatus("E");
    }
    EXPECT_TRUE(proxy.ArquivosOk(remoto));
    // A fresh read proves Save wrote the remote number to the database, not just to this object.
    EXPECT_EQ(TPedidoEncad(pedido.IdPedido()).IdRemoto(), remoto);

    // What the server holds: the order with its binding tree as the protocol describes it.
    const QJsonObject stored = srv->order(remoto);
    const QJsonObject body = stored.value("body").toObject();
    EXPECT_EQ(body.value("type").toString(), "uTypes.TPedidoEncad");
    const QJsonObject f = body.value("fields").toObject();
    // The marshalled order carries the local binding id, both here and in FIDEncad below.
    EXPECT_EQ(f.value("FIdEncadernacao").toInt(), pedido.IdEncadernacao());
    EXPECT_EQ(f.value("FItens").toArray().size(), qsizetype(pedido.Itens().size()));
    const QJsonObject encad = f.value("FEncad").toObject();
    EXPECT_EQ(encad.value("type").toString(), QString("uEncadernacao.") + c.classe);
    const QJsonObject ef = encad.value("fields").toObject();
    EXPECT_EQ(ef.value("FTipo").toString(), codigoTipoEncadernacao(c.tipo));
    EXPECT_EQ(ef.value("FIDEncad").toInt(), pedido.IdEncadernacao());
    // Notes, ficha and FPedido are values the composer puts on every kind.
    EXPECT_EQ(ef.value("FObs").toString(), "Entregar até sexta");
    EXPECT_EQ(ef.value("FFicha").toString(), "F");
    // The default of -1 makes a missing FPedido fail rather than read as 0.
    EXPECT_EQ(ef.value("FPedido").toInt(-1), 0);

    std::vector<int> ids;
    std::multiset<QString> types;
    collectIds(QJsonValue(body), ids, types);
    // After sorting, the ids must be exactly 1..n. For example [3,1,2] passes, while [1,1,3] fails
    // at index 1, so any repeat or gap is caught.
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(ids[i], int(i) + 1) << "ids are 1, 2, 3 … without gaps or repeats";
    // Each page object in the tree matches one order item, so both counts equal c.laminas.
    EXPECT_EQ(int(types.count("uEncadernacao.TLamina")), c.laminas);
    EXPECT_EQ(int(types.count("uTypes.TItemPedido")), c.laminas);
    int registros = 0;
    // Sums the seven catalog record classes.
    for (const char *r : {"TTamanhoEncadernacao", "TRevestimento", "TTipoCapa", "TTipoEstojo",
                          "TOpcionaisCapa", "TOpcionaisEstojo", "TOpcionaisNembrano"})
        registros += int(types.count(QString("uEncadernacao.") + r));
    // Per kind, an album has 14 records and a box 9. So Tradicional is 14+9=23, Dupla 14+14+9=37,
    // and SomenteAlbum 14.
    EXPECT_EQ(registros, c.registros);

    const QJsonArray itens = stored.value("items").toArray();
    // The server lists one entry per local item, and each must be complete. A failing entry is
    // printed whole.
    ASSERT_EQ(itens.size(), qsizetype(pedido.Itens().size()));
    for (const QJsonValue &i : itens)
        EXPECT_TRUE(i.toObject().value("complete").toBool()) << QJsonDocument(i.toObject()).toJson().toStdString();
}

// Records: a traditional album has 14 (cover type, size, 2 coatings, 10 options), a box 9 (type,
// size, coating, 6 options), a Nembrano album 5, a Nembrano Prime album 4.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BindingSend,
    ::testing::Values(KindCase{"Tradicional", teTradicional, "TEncadernacaoTradicional", 6, 23},
                      KindCase{"Dupla", teDupla, "TEncadernacaoDupla", 9, 37},
                      KindCase{"Nembrano", teNembrano, "TEncadernacaoNembrano", 5, 5},
                      KindCase{"NembranoPrime", teNembranoPrime, "TEncadernacaoNembranoPrime", 2, 4},
                      KindCase{"SomenteAlbum", teOnlyAlbum, "TEncadernacaoAlbum", 2, 14},
                      KindCase{"SomenteEstojo", teOnlyEstojo, "TEncadernacaoEstojo", 1, 9}),
    [](const ::testing::TestParamInfo<KindCase> &info) { return info.param.name; });

// Marshals a composed order without a server and checks field names, object ids in visiting order,
// and how absent records come out.
TEST(BindingMarshal, TheTreeCarriesEveryMemberUnderItsFieldName)
{
    // A double binding composed in memory, with a second album lacking some records.
    auto capa = [](const char *g, const char *id) {
        // Builds cover options that differ only in group and id. The group QTDFOTOS with 20 later
        // shows up as FQtdeLaminas.
        return TOpcionaisCapa(g, id, "desc", "T", "*", 20, 1.5);
    };
    // A fully specified album, with every record present, a page and the text "Ana".
    auto album = std::make_unique<TAlbumTradicional>(
        "T", "/p/", TTipoCapa("1", "Capa", 2, 3.25),
        TTamanhoEncadernacao("02", "25x25", "25x50", "T", 254, 508, 300, 5, 6, 61, 200.5),
        TRevestimento("03", "Linho", "1;2", "3", "*", 20), capa("QTDFOTOS", "20"),
        capa("LAMINACAO_BLOCO", "1"), capa("DORSO", "2"), capa("CANTONEIRA", "3"),
        capa("CTLATERAL", "1"), capa("LAMINACAO_PERS", "1"), capa("CLICHE", "2"),
        capa("TIPOPAPEL", "2"), capa("RELEVO", "1"), capa("ESPUMA", "1"), "Ana", std::nullopt);
    album->addLamina("/fotos/a.jpg", "LAMINA", "Album", "Alb_Lam_001.jpg", 1);
    // A second album with every record absent and empty text. Each absent optional must marshal as
    // JSON null.
    auto album2 = std::make_unique<TAlbumTradicional>(
        "T", "/p/", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, "", std::nullopt);
    // A box with a type and a handle option; every other record is absent.
    auto estojo = std::make_unique<TEstojo>(TTipoEstojo("1", "Estojo", 1, 50), std::nullopt,
                                            std::nullopt, TOpcionaisEstojo("ALCA", "2", "Alça", "F", "", 15),
                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, "Gravação");
    estojo->addArqPers("/fotos/e.jpg", "PERSESTOJO", "Pers_Etojo", "Pers_Etojo_1.jpg", 1);
    auto enc = std::make_unique<TEncadernacaoDupla>(std::move(album), std::move(album2),
                                                    std::move(estojo));
    // Mae 2 must come back as FMae 2.
    enc->setMae(2);
    // Id -1 reaches the tree as FIDEncad and FidEstojo -1.
    TPedidoEncad pedido(-1);
    pedido.setEncad(std::move(enc));

    const QJsonObject o = ServerMarshal::pedidoEncad(&pedido).toObject();
    // Ids are handed out in visiting order from 1 at the order itself.
    EXPECT_EQ(o.value("id").toInt(), 1);
    const QJsonObject e = o.value("fields").toObject().value("FEncad").toObject();
    EXPECT_EQ(e.value("id").toInt(), 2); // no items: the binding comes next
    const QJsonObject ef = e.value("fields").toObject();
    // QJsonObject keeps its keys sorted, so this exact list proves the binding has these 12 fields
    // and no others.
    EXPECT_EQ(QStringList(ef.keys()),
              (QStringList{"FAlbum", "FAlbum2", "FEstojo", "FFicha", "FFone", "FIDEncad", "FMae",
                           "FNome", "FObs", "FPathArquivos", "FPedido", "FTipo"}));
    EXPECT_EQ(ef.value("FIDEncad").toInt(), -1);
    EXPECT_EQ(ef.value("FMae").toInt(), 2);
    const QJsonObject a = ef.value("FAlbum").toObject();
    EXPECT_EQ(a.value("id").toInt(), 3); // album 1, then its files and records, box, album 2
    const QJsonObject af = a.value("fields").toObject();
    // The album marshals 19 fields.
    EXPECT_EQ(af.size(), 19);
    // Depth first: the album is 3, its first page 4, and its cover type 5.
    EXPECT_EQ(af.value("FLaminas").toArray()[0].toObject().value("id").toInt(), 4);
    EXPECT_EQ(af.value("FTipoCapa").toObject().value("id").toInt(), 5);
    // The album's last constructor argument is absent, so this field is null.
    EXPECT_TRUE(af.value("FRevAlbumMae").isNull());
    EXPECT_EQ(af.value("FTextoCliche").toString(), "Ana");
    const QJsonObject tam = af.value("FTamanho").toObject().value("fields").toObject();
    // The size values 61, 5, 6 and 200.5 come from the TTamanhoEncadernacao arguments above.
    EXPECT_EQ(tam.value("FTam_Imp").toInt(), 61);
    EXPECT_EQ(tam.value("FMgVertical").toInt(), 5);
    EXPECT_EQ(tam.value("FMgHorizontal").toInt(), 6);
    EXPECT_EQ(tam.value("FCusto").toDouble(), 200.5);
    // The QTDFOTOS option sits under FQtdeLaminas. Its 20 becomes FQtdeArquivo and its "*" becomes
    // FTiposCapa.
    const QJsonObject q = af.value("FQtdeLaminas").toObject().value("fields").toObject();
    EXPECT_EQ(q.value("FQtdeArquivo").toInt(), 20);
    EXPECT_EQ(q.value("FTiposCapa").toString(), "*");
    EXPECT_EQ(af.value("FRevestimento").toObject().value("fields").toObject().value("FTipoEstojoNBP").toString(), "*");
    const QJsonObject lam = af.value("FLaminas").toArray()[0].toObject().value("fields").toObject();
    // A page marshals exactly these five fields.
    EXPECT_EQ(QStringList(lam.keys()),
              (QStringList{"FArquivo", "FFinalidade", "FFolderSave", "FNomeArqSave", "FSeq_Arq"}));
    const QJsonObject es = ef.value("FEstojo").toObject();
    const QJsonObject esf = es.value("fields").toObject();
    EXPECT_EQ(esf.value("FidEstojo").toInt(), -1);
    // The box was built without a size, so FTamanho is null while FAlca holds the handle option.
    EXPECT_TRUE(esf.value("FTamanho").isNull());
    EXPECT_EQ(esf.value("FAlca").toObject().value("type").toString(), "uEncadernacao.TOpcionaisEstojo");
    EXPECT_EQ(esf.value("FTextoGravacao").toString(), "Gravação");
    EXPECT_EQ(esf.value("FArquivosPers").toArray().size(), 1);
    const QJsonObject a2 = ef.value("FAlbum2").toObject();
    // The second album is visited after the whole box, so its id is higher.
    EXPECT_GT(a2.value("id").toInt(), es.value("id").toInt());
    EXPECT_TRUE(a2.value("fields").toObject().value("FTamanho").isNull());
    // A null order marshals to a null value.
    EXPECT_TRUE(ServerMarshal::pedidoEncad(nullptr).isNull());
}

} // namespace
