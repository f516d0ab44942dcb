// Binding orders in the local database: each kind stored in one transaction and read back, the
// item rows of binding files, failures that leave nothing behind, and the readers' rules.
#include "Database.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "EncGravacao.h"
#include "EncOpcoes.h"
#include "LvError.h"
#include "uEncadernacao.h"
#include "BindingTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Counts a table's rows. The name is pasted into the SQL, so only fixed table names are passed.
// select count(*) always yields one row, so next() is not checked.
int countRows(const QString &table)
{
    return dbRead([&](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral("select count(*) from ") + table);
        q.next();
        return q.value(0).toInt();
    });
}

// Adds up the five tables a binding order writes to; a total of zero means an attempt left no
// trace.
int bindingRows()
{
    return countRows("ENCADERNACOES") + countRows("ENC_ALBUNS") + countRows("ENC_ESTOJOS")
           + countRows("PEDIDOS") + countRows("PEDIDOS_ITENS");
}

// Runs work and returns the message of any ELumivista it throws, or "<no error>" when it returns
// normally. Other exceptions pass through to the test.
QString messageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ELumivista &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Runs one statement in its own write transaction, so tests can change catalogs or stored rows
// between storing and reading.
void exec(const QString &sql, const QVariantList &values = {})
{
    dbWrite([&](DbTransaction &tx) { tx.exec(sql, values); });
}

// ---- Describing records, so that what is stored and what is read back can be compared --------

template <class T>
QString d(const std::optional<T> &r);

// Fields are joined with commas in a fixed order. TamanhoImpressao is the eleventh and last, which
// is what expectedBack replaces by keeping sections 0 to 9.
QString dr(const TTamanhoEncadernacao &t)
{
    return QStringList{t.IdTamanho(), t.Tam_Fechado(), t.Tam_Aberto(), QString::number(t.Altura()),
                       QString::number(t.Largura()), QString::number(t.Resolucao()),
                       QString::number(t.Mg_Vertical()), QString::number(t.MgHorizontal()),
                       t.Classe(), QString::number(t.Custo()),
                       QString::number(t.TamanhoImpressao())}
        .join(',');
}
QString dr(const TRevestimento &r)
{
    return QStringList{r.IdRev(), r.Descricao(), r.TipoCapa(), r.TipoEstojo(), r.TipoEstojoNBP(),
                       QString::number(r.Custo())}
        .join(',');
}
QString dr(const TTipoCapa &t)
{
    return QStringList{t.IdTipoCapa(), t.Descricao(), QString::number(t.ArquivoPers()),
                       QString::number(t.Custo())}
        .join(',');
}
QString dr(const TTipoEstojo &t)
{
    return QStringList{t.IdTipoEstojo(), t.Descricao(), QString::number(t.ArquivoPers()),
                       QString::number(t.Custo())}
        .join(',');
}
QString dr(const TOpcionaisCapa &o)
{
    return QStringList{o.Opcional(), o.IdOpcional(), o.Descricao(), o.ExigeTexto(), o.TiposCapa(),
                       QString::number(o.QtdeArquivo()), QString::number(o.Custo())}
        .join(',');
}
QString dr(const TOpcionaisEstojo &o)
{
    return QStringList{o.Opcional(), o.IdOpcional(), o.Descricao(), o.ExigeTexto(),
                       o.TiposEstojo(), QString::number(o.Custo())}
        .join(',');
}
QString dr(const TOpcionaisNembrano &o)
{
    return QStringList{o.Opcional(), o.IdOpcional(), o.Descricao(), o.TipoPedido(), o.Classe(),
                       QString::number(o.Tam_Impressao()), QString::number(o.QtdeArquivo()),
                       QString::number(o.Custo())}
        .join(',');
}
// An absent record prints as "-", so it differs from a record read empty, which prints its empty
// fields, such as ",,,,,0".
template <class T>
QString d(const std::optional<T> &r)
{
    return r ? dr(*r) : QStringLiteral("-");
}

// One entry per file, its five fields joined with '|'. da and de append these last, which
// expectedBack relies on.
QStringList dl(const std::vector<TLamina> &ls)
{
    QStringList out;
    for (const TLamina &l : ls)
        out << QStringList{l.Arquivo(), l.Finalidade(), l.FolderSave(), l.NomeArqSave(),
                           QString::number(l.SequenciaArquivo())}
                   .join('|');
    return out;
}

// Index 0 is the id, 1 the kind, 2 the files' folder, then the records of the album's class. For a
// traditional album, index 3 is the cover type and 4 the size. Albums of no listed class add no
// records.
QStringList da(const TAlbum *album)
{
    if (!album)
        return {"no album"};
    QStringList out{QString::number(album->IdAlbum()), album->Tipo(), album->PathArquivos()};
    if (auto *a = dynamic_cast<const TAlbumTradicional *>(album))
        out << d(a->TipoCapa()) << d(a->Tamanho()) << d(a->QtdeLaminas()) << d(a->Revestimento())
            << d(a->Laminacao()) << d(a->Dorso()) << d(a->Cantoneira()) << d(a->CorteLateral())
            << d(a->Cliche()) << a->TextoCliche() << d(a->LaminacaoPers()) << d(a->AcabImpressao())
            << d(a->Relevo()) << d(a->Espuma()) << d(a->RevAlbumMae());
    else if (auto *n = dynamic_cast<const TAlbumNembrano *>(album))
        out << d(n->Tamanho()) << d(n->PersCapa()) << d(n->QtdeFotos()) << d(n->Revestimento())
            << d(n->PersEstjo());
    else if (auto *p = dynamic_cast<const TAlbumNembranoPrime *>(album))
        out << d(p->Tamanho()) << d(p->QtdeFotos()) << d(p->Estojo()) << d(p->Revestimento());
    return out << dl(album->Laminas());
}

// Index 0 is the box id, 1 its type and 2 its size, then the options, the engraving text and the
// files.
QStringList de(const TEstojo *e)
{
    if (!e)
        return {"no box"};
    return QStringList{QString::number(e->IdEstojo()), d(e->TipoEstojo()), d(e->Tamanho()),
                       d(e->Revestimento()), d(e->Alca()), d(e->Fecho()), d(e->Pe()),
                       d(e->Laminicao()), d(e->Gravacao()), e->TextoGravacao(), d(e->Canto())}
           << dl(e->ArquivosPers());
}

// Pointers into a binding, not owned; a part the kind lacks stays null.
struct Partes
{
    const TAlbum *album1 = nullptr;
    const TAlbum *album2 = nullptr;
    const TEstojo *estojo = nullptr;
};

// Picks the parts by the kind the binding reports; a kind the switch does not list gives all
// nulls.
Partes partes(const TEncadernacao &e)
{
    switch (e.TipoEncadernacao()) {
    case teTradicional: {
        auto &t = static_cast<const TEncadernacaoTradicional &>(e);
        return {t.Album(), nullptr, t.Estojo()};
    }
    case teDupla: {
        auto &t = static_cast<const TEncadernacaoDupla &>(e);
        return {t.Album(), t.Album2(), t.Estojo()};
    }
    case teNembrano:
        return {static_cast<const TEncadernacaoNembrano &>(e).Album(), nullptr, nullptr};
    case teNembranoPrime:
        return {static_cast<const TEncadernacaoNembranoPrime &>(e).Album(), nullptr, nullptr};
    case teOnlyAlbum:
        return {static_cast<const TEncadernacaoAlbum &>(e).Album(), nullptr, nullptr};
    case teOnlyEstojo:
        return {nullptr, nullptr, static_cast<const TEncadernacaoEstojo &>(e).Estojo()};
    }
    return {};
}

// Each test gets a fresh temporary database filled with the demo catalogs. It is declared before
// dm, so it exists first and outlives it.
class BindingStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadDemoCatalogs();
        composer = std::make_unique<BindingComposer>(dm);
    }
    TempDatabase db;
    TdmClient dm;
    std::unique_ptr<BindingComposer> composer;
};

// What reading back changes, by design: a traditional album reads IdAlbum 0 and its size's print
// size 0 (the size reader does not read TAM_IMP); a file reads back as the stored copy's path and
// the user's original name.
QStringList expectedBack(const TAlbum *album, const QString &pasta)
{
    // Starts from the album as composed and changes only what reading back is expected to change.
    QStringList out = da(album);
    if (dynamic_cast<const TAlbumTradicional *>(album)) {
        out[0] = "0";
        // The size is index 4. Sections 0 to 9 keep its first ten fields, and ",0" stands for the
        // print size the reader leaves unread.
        out[4] = out[4].section(',', 0, 9) + ",0";
    }
    const size_t n = album->Laminas().size();
    for (size_t i = 0; i < n; ++i) {
        const TLamina &l = album->Laminas()[i];
        // The files are the last n entries. Each path becomes the stored copy's, e.g. pasta +
        // "Album" + "/" + "Alb_Lam_001.jpg", and its name field the original file's name.
        out[out.size() - qsizetype(n) + qsizetype(i)] =
            QStringList{pasta + l.FolderSave() + "/" + l.NomeArqSave(), l.Finalidade(),
                        l.FolderSave(), QFileInfo(l.Arquivo()).fileName(),
                        QString::number(l.SequenciaArquivo())}
                .join('|');
    }
    return out;
}

QStringList expectedBack(const TEstojo *e, const QString &pasta)
{
    QStringList out = de(e);
    out[2] = out[2].section(',', 0, 9) + ",0"; // the box's size, read by id, too
    const size_t n = e->ArquivosPers().size();
    for (size_t i = 0; i < n; ++i) {
        const TLamina &l = e->ArquivosPers()[i];
        out[out.size() - qsizetype(n) + qsizetype(i)] =
            QStringList{pasta + l.FolderSave() + "/" + l.NomeArqSave(), l.Finalidade(),
                        l.FolderSave(), QFileInfo(l.Arquivo()).fileName(),
                        QString::number(l.SequenciaArquivo())}
                .join('|');
    }
    return out;
}

// The three flags say which parts the kind has; each chooses between comparing that part and
// expecting it to be absent.
struct KindCase
{
    const char *name;
    TTipoEcadernacao tipo;
    const char *codigo;
    bool album1, album2, estojo;
    // Expected items: TIPO, TAMANHO, ACABAMENTO, IDALBUM, IDESTOJO, FINALIDADE, FOLDER, NOME_ARQ
    QStringList itens;
};

// gtest prints a parameter through PrintTo in failure messages, so the case's name shows instead
// of its raw bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class EachKind : public BindingStore, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(EachKind, IsStoredInOneGoAndReadBackAsComposed)
{
    const KindCase &c = GetParam();
    // pedido wraps a freshly composed binding in an order. antes takes its parts before storing,
    // and the same objects are checked afterwards for the ids storing gives them.
    auto pedido = composer->pedido(composer->compor(c.tipo));
    TEncadernacao &enc = *pedido->Encad();
    const Partes antes = partes(enc);

    gravarPedidoEncad(*pedido);

    // The ids: every part written has its new id, the parts the kind lacks are -1.
    ASSERT_GT(pedido->IdPedido(), 0);
    ASSERT_GT(enc.ID(), 0);
    EXPECT_EQ(pedido->IdEncadernacao(), enc.ID());
    QVariantList linha;
    // Inside this lambda c is the connection, hiding the KindCase c used after it.
    dbRead([&](DbConnection &c) {
        DbQuery q = c.query("select TIPO_ENCAD, ALBUM1, ALBUM2, ESTOJO, ALBUM_MAE, APENAS_FICHA "
                            "from ENCADERNACOES where ID_ENCAD = ?",
                            {enc.ID()});
        ASSERT_TRUE(q.next());
        for (int i = 0; i < 6; ++i)
            linha << q.value(i);
        DbQuery p = c.query("select IDENCADERNACAO, STATUS, IDREMOTO, NOME_CLIENTE, "
                            "PATH_ARQUIVOS from PEDIDOS where ID = ?",
                            {pedido->IdPedido()});
        ASSERT_TRUE(p.next());
        EXPECT_EQ(p.integer("IDENCADERNACAO"), enc.ID());
        EXPECT_EQ(p.text("STATUS"), "N");
        EXPECT_EQ(p.integer("IDREMOTO"), 0);
        EXPECT_EQ(p.text("NOME_CLIENTE"), "Ana Souza");
        EXPECT_EQ(p.text("PATH_ARQUIVOS"), composer->pasta);
    });
    // ALBUM1, ALBUM2 and ESTOJO hold the new ids of the parts written, or -1 for a part the kind
    // lacks. APENAS_FICHA is "F" for a composed binding.
    EXPECT_EQ(linha[0].toString(), c.codigo);
    EXPECT_EQ(linha[1].toInt(), c.album1 ? antes.album1->IdAlbum() : -1);
    EXPECT_EQ(linha[2].toInt(), c.album2 ? antes.album2->IdAlbum() : -1);
    EXPECT_EQ(linha[3].toInt(), c.estojo ? antes.estojo->IdEstojo() : -1);
    EXPECT_EQ(linha[4].toInt(), enc.Mae());
    EXPECT_EQ(linha[5].toString(), "F");
    // Ids above 0 show that storing writes each new id back into the composed object itself.
    if (c.album1) {
        EXPECT_GT(antes.album1->IdAlbum(), 0);
    }
    if (c.estojo) {
        EXPECT_GT(antes.estojo->IdEstojo(), 0);
    }

    // The item rows, numbered 1, 2, 3 … across album 1, album 2 and the box.
    QStringList itens;
    dbRead([&](DbConnection &db) {
        DbQuery q = db.query(
            "select ITEM, TIPO, CLASSE, TAMANHO, ACABAMENTO, IDALBUM, IDESTOJO, FINALIDADE_ARQ, "
            "FOLDER, NOME_ARQ, PATH_ARQ, QUANTIDADE, STATUS, PRODUTO, OBSERVACAO, ALTURA, LARGURA "
            "from PEDIDOS_ITENS where ID = ? order by ITEM",
            {pedido->IdPedido()});
        // n counts the rows read, so ITEM must run 1, 2, 3 with no gap across album 1, album 2 and
        // the box.
        int n = 0;
        while (q.next()) {
            EXPECT_EQ(q.integer("ITEM"), ++n);
            EXPECT_EQ(q.text("CLASSE"), "I");
            EXPECT_EQ(q.integer("QUANTIDADE"), 1);
            EXPECT_EQ(q.text("STATUS"), "N");
            EXPECT_EQ(q.text("PRODUTO"), "8");
            EXPECT_EQ(q.text("OBSERVACAO"), "Entregar até sexta");
            EXPECT_EQ(q.integer("ALTURA") + q.integer("LARGURA"), 0);
            // Each item's path is the order's folder plus the item's own sub-folder and a slash.
            EXPECT_EQ(q.text("PATH_ARQ"), composer->pasta + q.text("FOLDER") + "/");
            // Eight fields per row, joined by spaces, in the order of KindCase::itens.
            itens << QStringList{q.text("TIPO"), q.text("TAMANHO"), q.text("ACABAMENTO"),
                                 q.text("IDALBUM"), q.text("IDESTOJO"), q.text("FINALIDADE_ARQ"),
                                 q.text("FOLDER"), q.text("NOME_ARQ")}
                         .join(' ');
        }
    });
    EXPECT_EQ(itens, c.itens);

    // Read back as the send queue does.
    TPedidoEncad lido(pedido->IdPedido());
    // The order is read in its constructor, which finds the binding through the order's
    // IDENCADERNACAO.
    ASSERT_NE(lido.Encad(), nullptr);
    const TEncadernacao &e2 = *lido.Encad();
    EXPECT_EQ(e2.TipoEncadernacao(), c.tipo);
    EXPECT_EQ(e2.ID(), enc.ID());
    EXPECT_EQ(e2.Tipo(), c.codigo);
    EXPECT_EQ(e2.Mae(), enc.Mae());
    EXPECT_EQ(e2.Ficha(), "F");
    EXPECT_EQ(e2.Obs(), "Entregar até sexta");
    // The reader leaves the binding's name, folder and order number at their defaults.
    EXPECT_EQ(e2.Nome(), "");
    EXPECT_EQ(e2.PathArquivos(), "");
    EXPECT_EQ(e2.Pedido(), 0);
    EXPECT_EQ(lido.Itens().size(), pedido->Itens().size());
    const Partes depois = partes(e2);
    const QString &pasta = composer->pasta;
    // Each part present is compared field by field with the composed one, allowing for the changes
    // expectedBack applies.
    if (c.album1)
        EXPECT_EQ(da(depois.album1), expectedBack(antes.album1, pasta));
    else
        EXPECT_EQ(depois.album1, nullptr);
    if (c.album2)
        EXPECT_EQ(da(depois.album2), expectedBack(antes.album2, pasta));
    else
        EXPECT_EQ(depois.album2, nullptr);
    if (c.estojo)
        EXPECT_EQ(de(depois.estojo), expectedBack(antes.estojo, pasta));
    else
        EXPECT_EQ(depois.estojo, nullptr);
}

// Print sizes: binding sizes 01/02/03 print as 60/61/62, Nembrano 30x30 as 64, Prime as 65.
// Finishes: the album's paper; 10 for Nembrano files; 2 for the box and for Nembrano Prime files.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EachKind,
    ::testing::Values(
        KindCase{"Tradicional", teTradicional, "T", true, false, true,
                 {"E 61 2 1 0 PERSCAPA Pers_Capa Pers_Capa_1.JPG",
                  "E 61 2 1 0 PERSCAPA Pers_Capa Pers_Capa_2.JPG",
                  "E 61 2 1 0 LAMINA Album Alb_Lam_001.jpg", "E 61 2 1 0 LAMINA Album Alb_Lam_002.jpg",
                  "E 61 2 1 0 LAMINA Album Alb_Lam_003.jpg",
                  "E 61 2 0 1 PERSESTOJO Pers_Etojo Pers_Etojo_1.jpeg"}},
        KindCase{"Dupla", teDupla, "D", true, true, true,
                 {"E 62 1 1 0 PERSCAPA Pers_Capa Pers_Capa_1.JPG",
                  "E 62 1 1 0 PERSCAPA Pers_Capa Pers_Capa_2.JPG",
                  "E 62 1 1 0 LAMINA Album Alb_Lam_001.jpg", "E 62 1 1 0 LAMINA Album Alb_Lam_002.jpg",
                  "E 62 3 2 0 PERSCAPA Pers_Capa2 Pers_Capa_1.JPG",
                  "E 62 3 2 0 LAMINA Album2 Alb2_Lam_001.jpg",
                  "E 62 3 2 0 LAMINA Album2 Alb2_Lam_002.jpg",
                  "E 62 2 0 1 PERSESTOJO Pers_Etojo Pers_Etojo_1.jpeg",
                  "E 62 2 0 1 PERSESTOJO Pers_Etojo Pers_Etojo_2.jpeg"}},
        KindCase{"Nembrano", teNembrano, "F", true, false, false,
                 {"J 64 10 1 0 PERSCAPA Pers_Capa PersCapa.jpg",
                  "J 64 10 1 0 PERSESTOJO Pers_Estojo PersEstojo.jpg",
                  "J 64 10 1 0 LAMINA Album Lam_001.jpg", "J 64 10 1 0 LAMINA Album Lam_002.jpg",
                  "J 64 10 1 0 LAMINA Album Lam_003.jpg"}},
        KindCase{"NembranoPrime", teNembranoPrime, "P", true, false, false,
                 {"K 65 2 1 0 PERSCAPA Pers_Capa PersCapa.jpg",
                  "K 65 2 1 0 LAMINA Album Lam_001.jpg"}},
        KindCase{"SomenteAlbum", teOnlyAlbum, "A", true, false, false,
                 {"E 60 3 1 0 LAMINA Album Alb_Lam_001.jpg",
                  "E 60 3 1 0 LAMINA Album Alb_Lam_002.jpg"}},
        KindCase{"SomenteEstojo", teOnlyEstojo, "E", false, false, true,
                 {"E 60 2 0 1 PERSESTOJO Pers_Etojo Pers_Etojo_1.jpeg"}}),
    [](const ::testing::TestParamInfo<KindCase> &info) { return info.param.name; });

// A composed size 01 traditional album with no files, stored as a sheet-only binding. The order is
// written without items, and the flag reads back as "T".
TEST_F(BindingStore, ASheetOnlyBindingWithoutFilesStoresAnOrderWithoutItems)
{
    auto album = composer->tradicional("01", "2", 0, 0);
    auto enc = std::make_unique<TEncadernacaoAlbum>(std::move(album));
    enc->setFicha("T");
    auto pedido = composer->pedido(std::move(enc));
    gravarPedidoEncad(*pedido);
    EXPECT_TRUE(pedido->Itens().empty());
    EXPECT_EQ(countRows("PEDIDOS_ITENS"), 0);
    TPedidoEncad lido(pedido->IdPedido());
    ASSERT_NE(lido.Encad(), nullptr);
    EXPECT_EQ(lido.Encad()->Ficha(), "T");
}

// A failure at any step leaves no row of the attempt, and the order can be stored again.
struct FalhaCase
{
    const char *name;
    std::function<void(TPedidoEncad &)> estragar; // makes one step fail
    // Undoes what estragar did, so the same order can be stored once more.
    std::function<void(TPedidoEncad &)> consertar;
};

void PrintTo(const FalhaCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailureInTheMiddle : public BindingStore, public ::testing::WithParamInterface<FalhaCase>
{
};

// The values checked after the failure are those before any storing: -1 for the order, binding and
// box ids, and 0 for the albums and the order's binding id. A failed attempt must put each of them
// back.
TEST_P(FailureInTheMiddle, LeavesNoRowAndTheOrderAsItWas)
{
    auto pedido = composer->pedido(composer->compor(teDupla));
    auto &enc = static_cast<TEncadernacaoDupla &>(*pedido->Encad());
    GetParam().estragar(*pedido);

    EXPECT_NE(messageOf([&] { gravarPedidoEncad(*pedido); }), "<no error>");
    EXPECT_EQ(bindingRows(), 0);
    EXPECT_EQ(pedido->IdPedido(), -1);
    EXPECT_EQ(pedido->IdEncadernacao(), 0);
    EXPECT_TRUE(pedido->Itens().empty());
    EXPECT_EQ(enc.ID(), -1);
    EXPECT_EQ(enc.Album()->IdAlbum(), 0);
    EXPECT_EQ(enc.Album2()->IdAlbum(), 0);
    EXPECT_EQ(enc.Estojo()->IdEstojo(), -1);

    // After the repair the same order stores fully: nine items as in the Dupla case, numbered from
    // 1 again, with one row per part.
    GetParam().consertar(*pedido);
    gravarPedidoEncad(*pedido);
    EXPECT_EQ(pedido->Itens().size(), 9u);
    EXPECT_EQ(pedido->Itens().front()->Item(), 1);
    EXPECT_EQ(countRows("ENCADERNACOES"), 1);
    EXPECT_EQ(countRows("ENC_ALBUNS"), 2);
    EXPECT_EQ(countRows("PEDIDOS_ITENS"), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailureInTheMiddle,
    ::testing::Values(
        // The box row fails after both album rows were written.
        FalhaCase{"BoxAfterTheAlbums",
                  [](TPedidoEncad &p) {
                      // A 300-character engraving text makes writing the box row fail, after both
                      // album rows went in.
                      static_cast<TEncadernacaoDupla *>(p.Encad())
                          ->Estojo()
                          ->setTextoGravacao(QString(300, 'x'));
                  },
                  [](TPedidoEncad &p) {
                      // A short text that the box row takes.
                      static_cast<TEncadernacaoDupla *>(p.Encad())->Estojo()->setTextoGravacao("ok");
                  }},
        // The order row fails after the binding row was written.
        FalhaCase{"OrderAfterTheBinding", [](TPedidoEncad &p) { p.setNome(QString(150, 'n')); },
                  [](TPedidoEncad &p) { p.setNome("Ana"); }},
        // An item row fails after the order row was written: the order folder still fits the
        // order's column, the folder with the file's sub-folder no longer fits the item's.
        FalhaCase{"ItemAfterTheOrder",
                  [](TPedidoEncad &p) { p.setPathArq(QString(995, 'p') + "/"); },
                  [](TPedidoEncad &p) { p.setPathArq("/home/ana/Lumivista/temp/1/"); }}),
    [](const ::testing::TestParamInfo<FalhaCase> &info) { return info.param.name; });

// Two kinds with a non-numeric paper id: a lone album with "Fosco", and a double binding whose
// first album is valid and whose second has "". In both, nothing is written, not even the first
// album's rows, and the order keeps -1.
TEST_F(BindingStore, ANonNumericPaperIdAbortsStorageWithNothingWritten)
{
    // The tables are empty again after the first case, so the second case's zero count stands on
    // its own.
    for (TTipoEcadernacao tipo : {teOnlyAlbum, teDupla}) {
        std::unique_ptr<TEncadernacao> enc;
        if (tipo == teOnlyAlbum)
            enc = std::make_unique<TEncadernacaoAlbum>(composer->tradicional("01", "Fosco", 0, 1));
        else // only the second album is wrong
            enc = std::make_unique<TEncadernacaoDupla>(composer->tradicional("01", "2", 0, 1),
                                                       composer->tradicional("01", "", 0, 1),
                                                       composer->caixa("01", 0));
        auto pedido = composer->pedido(std::move(enc));
        const QString msg = messageOf([&] { gravarPedidoEncad(*pedido); });
        EXPECT_TRUE(msg.startsWith("Tipo de papel inválido no álbum")) << msg.toStdString();
        EXPECT_EQ(bindingRows(), 0);
        EXPECT_EQ(pedido->IdPedido(), -1);
    }
}

// An order built with -1 has no binding and is refused. A stored order is refused when stored
// again, and only one binding row exists.
TEST_F(BindingStore, AnOrderWithoutBindingOrAlreadyStoredIsRefused)
{
    TPedidoEncad vazio(-1);
    EXPECT_EQ(messageOf([&] { gravarPedidoEncad(vazio); }),
              "O pedido não tem encadernação para gravar.");
    auto pedido = composer->pedido(composer->compor(teOnlyEstojo));
    gravarPedidoEncad(*pedido);
    EXPECT_EQ(messageOf([&] { gravarPedidoEncad(*pedido); }),
              "Este pedido de encadernação já foi gravado.");
    EXPECT_EQ(countRows("ENCADERNACOES"), 1);
}

// ---- Reading back --------------------------------------------------------------------------------

struct CatalogGoneCase
{
    const char *name;
    // A statement run after storing that removes or spoils one record the reader needs.
    const char *sql;
    // The exact text the reader throws, compared character for character.
    const char *mensagem;
};

void PrintTo(const CatalogGoneCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordGone : public BindingStore, public ::testing::WithParamInterface<CatalogGoneCase>
{
};

// TPedidoEncad reads in its constructor, so constructing it inside messageOf catches the reader's
// error.
TEST_P(RecordGone, MakesTheStoredBindingUnreadableWithTheReadersMessage)
{
    auto pedido = composer->pedido(composer->compor(teTradicional));
    gravarPedidoEncad(*pedido);
    exec(GetParam().sql);
    EXPECT_EQ(messageOf([&] { TPedidoEncad lido(pedido->IdPedido()); }), GetParam().mensagem);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordGone,
    ::testing::Values(
        CatalogGoneCase{"Size", "delete from ENC_TAMANHOS where ID_TAM = '02'",
                        "Error ao carregar tamnaho encadernação. Id inválido!"},
        CatalogGoneCase{"Coating", "delete from ENC_REVESTIMENTO where ID_REV = '02'",
                        "Error ao carregar o revestimeno. Id inválido!"},
        CatalogGoneCase{"MotherAlbumCoating", "delete from ENC_REVESTIMENTO where ID_REV = '01'",
                        "Error ao carregar o revestimeno. Id inválido!"},
        CatalogGoneCase{"CoverType", "delete from ENC_TIPO_CAPA where ID_TP_CP = '1'",
                        "Error ao carregar tipo de capa. Id inválido!"},
        CatalogGoneCase{"AlbumOption",
                        "delete from ENC_OPCIONAIS_CAPA where OPCIONAL_CP = 'CANTONEIRA'",
                        "Error ao carregar o opcional CANTONEIRA / 3"},
        CatalogGoneCase{"Paper", "delete from ENC_OPCIONAIS_CAPA where OPCIONAL_CP = 'TIPOPAPEL'",
                        "Error ao carregar o opcional TIPOPAPEL / 2"},
        CatalogGoneCase{"SheetFlag", "update ENCADERNACOES set APENAS_FICHA = 'S'",
                        "Valor inválido."}),
    [](const ::testing::TestParamInfo<CatalogGoneCase> &info) { return info.param.name; });

// Six statements deactivate records. The box option ALCA and the box types then read as records
// with empty fields. Fecho still reads because only ALCA was deactivated. The album's options,
// size, coating and cover type still read.
TEST_F(BindingStore, InactiveRecordsFollowTheirReadersRules)
{
    auto pedido = composer->pedido(composer->compor(teTradicional));
    gravarPedidoEncad(*pedido);
    // Inactive box options and box types read as empty records; inactive album options, sizes,
    // coatings and cover types still read.
    exec("update ENC_OPCIONAIS_ESTOJO set STATUS_OP = 'I' where OPCIONAL_ES = 'ALCA'");
    exec("update ENC_TIPO_ESTOJO set STATUS_TE = 'I'");
    exec("update ENC_OPCIONAIS_CAPA set STATUS_OP = 'I'");
    exec("update ENC_TAMANHOS set STATUS_TAM = 'I'");
    exec("update ENC_REVESTIMENTO set STATUS_REV = 'I'");
    exec("update ENC_TIPO_CAPA set STATUS_TC = 'I'");
    TPedidoEncad lido(pedido->IdPedido());
    auto *enc = dynamic_cast<TEncadernacaoTradicional *>(lido.Encad());
    ASSERT_NE(enc, nullptr);
    // ",,,,,0" is a box option with five empty text fields and cost 0; ",,0,0" is a box type with
    // empty id and name and both numbers 0.
    EXPECT_EQ(d(enc->Estojo()->Alca()), ",,,,,0");
    EXPECT_EQ(d(enc->Estojo()->TipoEstojo()), ",,0,0");
    EXPECT_EQ(enc->Estojo()->Fecho()->Descricao(), "Fecho Magnético");
    EXPECT_EQ(enc->Album()->Dorso()->Descricao(), "Dorso Reto");
    EXPECT_EQ(enc->Album()->Tamanho()->Tam_Fechado(), "25x25");
}

TEST_F(BindingStore, AnOrderWithoutAKnownBindingLoadsWithoutBinding)
{
    // A plain order (IDENCADERNACAO 0), a binding id without row, an unknown kind code.
    TPedido simples(-1);
    // Save writes a plain order whose IDENCADERNACAO is 0, so no binding is looked for.
    simples.Save();
    EXPECT_EQ(TPedidoEncad(simples.IdPedido()).Encad(), nullptr);

    auto pedido = composer->pedido(composer->compor(teNembrano));
    gravarPedidoEncad(*pedido);
    // A kind code the reader does not know gives no binding.
    exec("update ENCADERNACOES set TIPO_ENCAD = 'Z'");
    EXPECT_EQ(TPedidoEncad(pedido->IdPedido()).Encad(), nullptr);
    // With the binding row gone the order still loads, keeping its five Nembrano items.
    exec("delete from ENCADERNACOES");
    TPedidoEncad semLinha(pedido->IdPedido());
    EXPECT_EQ(semLinha.Encad(), nullptr);
    EXPECT_EQ(semLinha.Itens().size(), 5u);

    // An order id without a row throws from the constructor.
    EXPECT_EQ(messageOf([] { TPedidoEncad(987); }),
              "Error ao carregar dados do pedido. Id inválido!");
}

TEST_F(BindingStore, TheDoubleBindingReadsItsAlbumsFilesByTheirOwnNumbers)
{
    auto pedido = composer->pedido(composer->compor(teDupla));
    gravarPedidoEncad(*pedido);
    const int idE = pedido->IdEncadernacao();
    // Album gets its two covers and two pages. Album2 gets its own cover in Pers_Capa2 and two
    // pages, read by album number 2 whatever the last argument is.
    TEncadernacaoDupla dupla(idE, pedido->IdPedido(), 7); // the album number given is not used
    ASSERT_NE(dupla.Album2(), nullptr);
    EXPECT_EQ(dupla.Album()->Laminas().size(), 4u);
    EXPECT_EQ(dupla.Album2()->Laminas().size(), 3u);
    EXPECT_EQ(dupla.Album2()->Laminas().front().FolderSave(), "Pers_Capa2");

    // A traditional binding takes the files of the album number it is given.
    TEncadernacaoTradicional comoTradicional(idE, pedido->IdPedido(), 2);
    // Given 2, the traditional reader takes the second album's three files.
    EXPECT_EQ(comoTradicional.Album()->Laminas().size(), 3u);

    // A binding id without row reads as nothing.
    TEncadernacaoNembrano nada(idE + 100, pedido->IdPedido());
    EXPECT_EQ(nada.ID(), -1);
    EXPECT_EQ(nada.Tipo(), "");
    EXPECT_EQ(nada.Album(), nullptr);
    // Ficha keeps its default "F" when no row was found.
    EXPECT_EQ(nada.Ficha(), "F");
    // An album id without a row leaves the id at -1 and the size absent.
    TAlbumNembrano semAlbum(4242, pedido->IdPedido());
    EXPECT_EQ(semAlbum.IdAlbum(), -1);
    EXPECT_FALSE(semAlbum.Tamanho().has_value());
}

TEST(BindingModel, FichaAcceptsOnlyTAndF)
{
    // A box binding without a box still has id -1, its kind code "E" and Ficha "F".
    TEncadernacaoEstojo e(nullptr);
    EXPECT_EQ(e.ID(), -1);
    EXPECT_EQ(e.Tipo(), "E");
    EXPECT_EQ(e.Ficha(), "F");
    e.setFicha("T");
    // Only an exact "T" or "F" passes. Lower case, empty and longer values throw, and the value
    // set before stays "T".
    for (const char *v : {"X", "t", "", "TF"}) {
        EXPECT_EQ(messageOf([&] { e.setFicha(v); }), "Valor inválido.") << v;
        EXPECT_EQ(e.Ficha(), "T");
    }
}

} // namespace
