// Order tracking without windows: the server's order list, the status texts, the local order
// list and its date bounds, the items of an order and where their cards stand.
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "LocalOrders.h"
#include "LvError.h"
#include "ServerOrders.h"
#include "TrackingTestSupport.h"
#include "uDMClient.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Runs the work and returns the message of the ELumivista it throws, or "<no error>" when it
// returns normally, so each test compares one string whether the call failed or not. Exceptions of
// any other type pass through to the test.
QString messageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ELumivista &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(MeusPedidosList, MembersAreReadByPositionEachAsItsJsonText)
{
    // Member names in an order that is not alphabetical, one unknown name, one extra member: only
    // the positions count.
    const QString answer = QStringLiteral(
        "{\"outro\":1,\"pedidos\":["
        "{\"pedido\":1001,\"emissao\":\"13/12/2026 00:53\",\"status\":\"r\",\"nome\":\"Jo\\u00e3o\","
        "\"obs\":\"duas c\\u00f3pias\",\"encadernacao\":0,\"tipoencad\":\"\",\"extra\":\"x\"},"
        "{\"z\":1002.50,\"a\":\"01/01/2026 10:00\",\"m\":\"Z\",\"b\":null,\"y\":\"Mar\u00eda\","
        "\"c\":1002,\"x\":\"D\"}]}");
    const std::vector<QStringList> rows = ServerOrders::parseMeusPedidos(answer);
    // ASSERT rather than EXPECT, so the indexed reads below never go past the end of the vector.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"1001", "13/12/2026 00:53", "Recebido", "João", "duas cópias", "0", ""}));
    // A number as written, null empty, an unknown status as received; a raw non-ASCII character
    // becomes '?' before parsing (only escaped characters survive).
    EXPECT_EQ(rows[1], (QStringList{"1002.50", "01/01/2026 10:00", "Z", "", "Mar?a", "1002", "D"}));

    // An empty list is a valid answer: it gives no rows and no error.
    EXPECT_TRUE(ServerOrders::parseMeusPedidos(QStringLiteral("{\"pedidos\":[]}")).empty());
}

TEST(MeusPedidosList, AnswersThatAreNotTheDocumentedShapeGiveAClearMessage)
{
    // Each text breaks the shape in one way: empty, not JSON, a top-level array, a misspelt key,
    // pedidos not an array, elements not objects, six members instead of seven, trailing text, an
    // unterminated string, and a number with a leading zero.
    const char *bad[] = {
        "",
        "not json",
        "[]",
        "{\"pedido\":[]}",
        "{\"pedidos\":{}}",
        "{\"pedidos\":[1,2]}",
        "{\"pedidos\":[{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6}]}", // six members
        "{\"pedidos\":[]} trailing",
        "{\"pedidos\":[{\"a\":\"unterminated}]}",
        "{\"pedidos\":[{\"a\":01,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7}]}",
    };
    // The streamed text names the input that failed in the test output.
    for (const char *text : bad)
        EXPECT_EQ(messageOf([&] { ServerOrders::parseMeusPedidos(QString::fromUtf8(text)); }),
                  ServerOrders::kFormatoInvalido)
            << text;
    // Deep nesting is refused instead of exhausting the stack.
    const QString deep = QStringLiteral("{\"pedidos\":") + QString(100000, QLatin1Char('['));
    // The 100000 open brackets after the key must end in the format message, not in a crash.
    EXPECT_EQ(messageOf([&] { ServerOrders::parseMeusPedidos(deep); }), ServerOrders::kFormatoInvalido);
}

TEST(StatusTexts, ServerAndLocalCodesTranslateAfterUpperCasing)
{
    // A lower-case code maps like its upper-case form. An unknown single letter, the empty string
    // and the two-letter "ee" come back exactly as given, so an unknown code is not returned
    // upper-cased.
    const std::pair<const char *, const char *> server[] = {
        {"E", "Enviando"}, {"i", "Imprimindo"}, {"X", "Cancelado"}, {"c", "Enviado"},
        {"F", "Finalizado"}, {"R", "Recebido"}, {"Q", "Q"}, {"", ""}, {"ee", "ee"},
    };
    for (const auto &[code, text] : server)
        EXPECT_EQ(ServerOrders::statusServidor(QString::fromLatin1(code)), QString::fromUtf8(text)) << code;

    // Each local code has a short text for the list (statusLista) and a longer one for details
    // (statusInfo). For example, "A" and "c" both list as "Cancelado" but differ in their details
    // text.
    struct Local
    {
        const char *code, *lista, *info;
    };
    const Local local[] = {
        {"A", "Cancelado", "Cancelado Servidor"}, {"c", "Cancelado", "Cancelado Local"},
        {"E", "Enviado", "Enviado"},              {"N", "Aguardando", "Aguardando Envio"},
        {"x", "Erro", "Erro"},                    {"F", "Finalizado", "Finalizado"},
        {"W", "W", "W"},
    };
    for (const Local &l : local) {
        EXPECT_EQ(LocalOrders::statusLista(QString::fromLatin1(l.code)), QString::fromUtf8(l.lista)) << l.code;
        EXPECT_EQ(LocalOrders::statusInfo(QString::fromLatin1(l.code)), QString::fromUtf8(l.info)) << l.code;
    }
}

TEST(StatusTexts, BindingNumberAndKindOfARow)
{
    // numeroEncadernacao reads decimal text and keeps a minus sign; empty or non-numeric text
    // gives 0 instead of an error.
    EXPECT_EQ(ServerOrders::numeroEncadernacao(QStringLiteral("1002")), 1002);
    EXPECT_EQ(ServerOrders::numeroEncadernacao(QStringLiteral("0")), 0);
    EXPECT_EQ(ServerOrders::numeroEncadernacao(QStringLiteral("-3")), -3);
    EXPECT_EQ(ServerOrders::numeroEncadernacao(QStringLiteral("")), 0);
    EXPECT_EQ(ServerOrders::numeroEncadernacao(QStringLiteral("abc")), 0);
    // Surrounding spaces are ignored and a lower-case d counts; any other letter, or a null
    // string, is false.
    EXPECT_TRUE(ServerOrders::fichaDupla(QStringLiteral(" d ")));
    EXPECT_FALSE(ServerOrders::fichaDupla(QStringLiteral("A")));
    EXPECT_FALSE(ServerOrders::fichaDupla(QString()));
}

TEST(ItemCardPlacement, CardsWrapAtTheBoxsRightEdge)
{
    // Twelve cards in a box 700 wide: four to a row, three rows.
    const std::vector<QPoint> pos = LocalOrders::posicoesCartoes(12, 700);
    // Worked numbers: the first card sits at (5, 5), and each card steps 155 across and 195 down.
    // A box 700 wide takes x = 5, 160, 315 and 470, then wraps.
    ASSERT_EQ(pos.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pos[size_t(i)], QPoint(5 + (i % 4) * 155, 5 + (i / 4) * 195)) << i;

    // The edge: a fourth card fits when its right edge plus 5 is within width - margin - 5.
    EXPECT_EQ(LocalOrders::posicoesCartoes(4, 630)[3], QPoint(470, 5));
    // The 630/629 pair pins the limit exactly: one unit narrower and the fourth card at x 470 no
    // longer fits, so it wraps to y 5 + 195 = 200. The margin-10 pair shows the margin moves that
    // limit by exactly 10.
    EXPECT_EQ(LocalOrders::posicoesCartoes(4, 629)[3], QPoint(5, 200));
    EXPECT_EQ(LocalOrders::posicoesCartoes(4, 640, 10)[3], QPoint(470, 5));
    EXPECT_EQ(LocalOrders::posicoesCartoes(4, 639, 10)[3], QPoint(5, 200));
    // A box narrower than a card: one card per row, the first still at (5, 5).
    const std::vector<QPoint> narrow = LocalOrders::posicoesCartoes(2, 100);
    // Even when no card fits the width, the first still goes to (5, 5), and each later card starts
    // a new row.
    EXPECT_EQ(narrow[0], QPoint(5, 5));
    EXPECT_EQ(narrow[1], QPoint(5, 200));
}

class LocalOrderList : public ::testing::Test
{
protected:
    // gtest constructs the fixture, and with it db, before calling SetUp, so the demo catalog
    // script is loaded into this test's temporary database.
    void SetUp() override { LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql")); }

    // Gives every order the same single item (a.jpg in /x/, with 2 and 1), so the list tests only
    // vary the time, the name and the status; the status defaults to "N".
    static TrackingTest::Order at(const QDateTime &emissao, const QString &nome, const QString &status = "N")
    {
        TrackingTest::Order o;
        o.nome = nome;
        o.status = status;
        o.emissao = emissao;
        o.itens = {{QStringLiteral("a.jpg"), QStringLiteral("/x/"), 2, 1}};
        return o;
    }

    TempDatabase db;
};

TEST_F(LocalOrderList, DateBoundsTakeWholeDays)
{
    const QDate d(2026, 3, 10);
    // Boundary cases: 1 ms before the start day, the start day's midnight, two times late on the
    // end day, and the midnight after it.
    TrackingTest::store(at(QDateTime(d.addDays(-1), QTime(23, 59, 59, 999)), "antes"));
    TrackingTest::store(at(QDateTime(d, QTime(0, 0)), "inicio"));
    TrackingTest::store(at(QDateTime(d.addDays(2), QTime(23, 59, 30)), "fim 23:59:30"));
    TrackingTest::store(at(QDateTime(d.addDays(2), QTime(23, 59, 59, 500)), "fim 23:59:59,5"));
    TrackingTest::store(at(QDateTime(d.addDays(3), QTime(0, 0)), "depois"));
    TrackingTest::Order semItens = at(QDateTime(d.addDays(1), QTime(12, 0)), "sem itens");
    semItens.itens.clear();
    // This order falls inside the range but has no items; the expected names leave it out.
    TrackingTest::store(semItens);

    QStringList names;
    for (const QStringList &row : LocalOrders::listar(d, d.addDays(2)))
        names << row[2];
    // The range covers whole days, from 00:00 of the start day up to 23:59:59.5 of the end day,
    // and the rows come in emission order.
    EXPECT_EQ(names, (QStringList{"inicio", "fim 23:59:30", "fim 23:59:59,5"}));

    EXPECT_TRUE(LocalOrders::listar(d.addDays(2), d).empty()) << "a start after the end lists nothing";
}

TEST_F(LocalOrderList, RowsHoldTheTenColumns)
{
    TrackingTest::Order o;
    o.nome = QStringLiteral("Estúdio Ávila");
    o.fone = QStringLiteral("11 5555-0101");
    o.obs = QStringLiteral("urgente");
    o.status = QStringLiteral("E");
    o.idRemoto = 1042;
    o.emissao = QDateTime(QDate(2026, 5, 4), QTime(9, 30));
    o.envio = QDateTime(QDate(2026, 5, 5), QTime(8, 0));
    o.itens = {{QStringLiteral("a.jpg"), QStringLiteral("/x/"), 2, 1}, {QStringLiteral("b.jpg"), QStringLiteral("/x/"), 3, 2}};
    // store returns the local id, which the list shows in its last column.
    const int id = TrackingTest::store(o);

    // ASSERT so the header loop below reads exactly ten columns.
    ASSERT_EQ(LocalOrders::colunasLista().size(), 10u);
    QStringList headers;
    for (const LocalOrders::Coluna &c : LocalOrders::colunasLista())
        headers << QStringLiteral("%1/%2").arg(c.titulo).arg(c.largura);
    EXPECT_EQ(headers, (QStringList{"Emissão/75", "Envio/75", "Cliente/100", "Telefone/80", "Status/80",
                                    "Nr.Pedido/70", "Observações/150", "Arqs./45", "Cópia/45", "Id Local/60"}));

    const std::vector<QStringList> rows = LocalOrders::listar(QDate(2026, 5, 4), QDate(2026, 5, 4));
    ASSERT_EQ(rows.size(), 1u);
    // Worked: dates come as dd/MM/yyyy and "E" reads "Enviado". Arqs. is the item count 2, Cópia
    // is the sum of the item quantities, 2 + 3 = 5, and the last column is the stored id.
    EXPECT_EQ(rows[0], (QStringList{"04/05/2026", "05/05/2026", "Estúdio Ávila", "11 5555-0101", "Enviado", "1042",
                                    "urgente", "2", "5", QString::number(id)}));
}

TEST_F(LocalOrderList, CancelledHereAndOnTheServerBothReadCancelado)
{
    const QDateTime t(QDate(2026, 6, 1), QTime(10, 0));
    // Local upper-case "C" lists as "Cancelado", as lower-case "c" does in the status table.
    TrackingTest::store(at(t, "C", "C"));
    TrackingTest::store(at(t.addSecs(60), "A", "A"));
    TrackingTest::store(at(t.addSecs(120), "Q", "Q"));
    QStringList status;
    for (const QStringList &row : LocalOrders::listar(t.date(), t.date()))
        status << row[4];
    // The orders were stored one minute apart, so emission order gives C, A, Q.
    EXPECT_EQ(status, (QStringList{"Cancelado", "Cancelado", "Q"}));
}

TEST_F(LocalOrderList, ByServerNumberWithTheKindOfItsFirstItem)
{
    TrackingTest::Order o = at(QDateTime(QDate(2026, 7, 1), QTime(14, 5)), "Ana", "X");
    o.idRemoto = 2001;
    o.obs = QStringLiteral("capa dura");
    // Two items of kinds "E" then "I"; porIdRemoto reports the kind of the first item.
    o.itens = {{QStringLiteral("capa.jpg"), QStringLiteral("/c/"), 1, 1, QStringLiteral("E")},
               {QStringLiteral("l1.jpg"), QStringLiteral("/c/"), 1, 1, QStringLiteral("I")}};
    const int id = TrackingTest::store(o);

    const auto p = LocalOrders::porIdRemoto(2001);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->id, id);
    EXPECT_EQ(p->tipo, QStringLiteral("E"));
    EXPECT_EQ(p->nomeCliente, QStringLiteral("Ana"));
    EXPECT_EQ(p->observacoes, QStringLiteral("capa dura"));
    EXPECT_EQ(LocalOrders::textoEmissao(p->emissao), QStringLiteral("01/07/2026 14:05"));
    // An unknown remote id gives an empty optional, not an exception.
    EXPECT_FALSE(LocalOrders::porIdRemoto(2002).has_value());
}

TEST_F(LocalOrderList, ItemsInItemOrderWithSizeNames)
{
    TrackingTest::Order o = at(QDateTime(QDate(2026, 7, 1), QTime(14, 5)), "Ana");
    // b.jpg is stored first and must come back first, so items are returned in stored order and
    // not sorted by name. The second folder lacks a trailing slash, and size 999 is not in the
    // catalog.
    o.itens = {{QStringLiteral("b.jpg"), QStringLiteral("/fotos/"), 3, 1},
               {QStringLiteral("a.jpg"), QStringLiteral("/sem/barra"), 1, 999}};
    const int id = TrackingTest::store(o);
    TdmClient catalogo;
    const std::vector<LocalOrders::ItemCartao> itens = LocalOrders::itensDoPedido(id, catalogo);
    ASSERT_EQ(itens.size(), 2u);
    EXPECT_EQ(itens[0].nomeArq, QStringLiteral("b.jpg"));
    EXPECT_EQ(itens[0].arquivo, QStringLiteral("/fotos/b.jpg"));
    // The quantity follows "Qtd: " and the catalog name of size 1 follows "Tamanho: ".
    EXPECT_EQ(itens[0].legenda, QStringLiteral("Qtd: 3 Tamanho: 10,2 X 15,2 cm"));
    EXPECT_EQ(itens[1].arquivo, QStringLiteral("/sem/barra/a.jpg"));
    EXPECT_EQ(itens[1].legenda, QStringLiteral("Qtd: 1 Tamanho: ")) << "a size the catalog does not know";
}
