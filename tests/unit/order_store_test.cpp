// Orders and their items in the local database: store, reload, status changes, cancellation.
#include "Clock.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "OrderServerLink.h"
#include "uTypes.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>

namespace {

// Runs the query through dbRead and reads the first column of the first row as an int; a query
// that returns no row gives -1, so a missing result can never pass for a count of 0.
int countRows(const QString &sql, const QVariantList &values = {})
{
    return dbRead([&](DbConnection &db) {
        DbQuery q = db.query(sql, values);
        return q.next() ? q.value(0).toInt() : -1;
    });
}

// Returns the message of an ELumivista thrown by work, or the text "<no error>" when work returns
// normally; any other exception type is not caught and fails the test on its own.
QString messageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ELumivista &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Adds item number `item` with values that differ in every field.
void addTestItem(TPedido &p, int item, int prodFinal = 8)
{
    // The item starts with Pedido set to p.IdPedido(), which is -1 on an order not yet saved, and
    // with status "N". For item 2 the numeric arguments are 2, 3, 12, 22, 102, 152, 0, 2 and 32,
    // and the file name is foto2.jpg, so items 1 and 2 can be told apart in every field.
    p.addItem(QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("/pedidos/0101/"),
              QStringLiteral("foto%1.jpg").arg(item), p.IdPedido(), item, item + 1, 10 + item,
              20 + item, 100 + item, 150 + item, item % 2, item % 3, 30 + item,
              QStringLiteral("obs %1").arg(item), QStringLiteral("N"),
              QStringLiteral("pasta%1").arg(item), QStringLiteral("original%1.jpg").arg(item),
              QStringLiteral("LAMINA"), QString(), prodFinal);
}

// Every stored field of an item, as one comparable text.
QString describe(const TItemPedido &i)
{
    // Joins the fields with '|' so that one failed comparison prints every field of both items at
    // once. IdProdutoFinal and Produto are left out and are checked on their own.
    return QStringList{i.Classe(), i.Tipo(), i.PathArq(), i.NomeArq(),
                       QString::number(i.Pedido()), QString::number(i.Item()),
                       QString::number(i.Quantidade()), QString::number(i.Tamanho()),
                       QString::number(i.Acabamento()), QString::number(i.Altura()),
                       QString::number(i.Largura()), QString::number(i.IdAlbum()),
                       QString::number(i.IdEstojo()), QString::number(i.Seq_Arq()),
                       i.Observacao(), i.StatusItem(), i.Folder(), i.Nome_Original(),
                       i.FinalidadeArq()}
        .join(QLatin1Char('|'));
}

// gtest builds a new fixture object for each test, so each test gets its own TempDatabase in db.
class OrderStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixes the code of the logged-in user for the whole test; the first test expects to read
        // CLI0042 back as CodigoCliente.
        setLoggedInUserCodeProvider([] { return QStringLiteral("CLI0042"); });
    }
    void TearDown() override
    {
        // The user-code provider, the cancel handler and the clock are global hooks, so all three
        // are cleared here to keep one test's settings out of the next.
        setLoggedInUserCodeProvider(nullptr);
        setCancelOrderOnServerHandler(nullptr);
        setClock(nullptr);
    }
    TempDatabase db;
};

} // namespace

TEST_F(OrderStore, NewOrderWithTwoItemsIsStoredAndReadBack)
{
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 30, 15));
    // With a manual clock, DataEnvio is known in advance and can be compared with now, both on the
    // object and in the stored row.
    setClock(std::make_shared<ManualClock>(now));

    TPedido p;
    // An order that has never been saved reports -1 as its number.
    EXPECT_EQ(p.IdPedido(), -1);
    EXPECT_EQ(p.Status(), QStringLiteral("N"));
    EXPECT_EQ(p.DataEnvio(), toDelphiDateTime(now));
    p.setNome(QStringLiteral("Maria"));
    p.setFone(QStringLiteral("11987654321"));
    p.setObservacao(QStringLiteral("entregar na loja"));
    p.setPathArq(QStringLiteral("/pedidos/0101/"));
    // Added out of item order: reading back follows ITEM.
    addTestItem(p, 2);
    addTestItem(p, 1);
    p.Save();
    ASSERT_GT(p.IdPedido(), 0);
    for (const auto &item : p.Itens())
        EXPECT_EQ(item->Pedido(), p.IdPedido());

    // Building a TPedido from a number loads the stored header and items.
    const TPedido back(p.IdPedido());
    EXPECT_EQ(back.IdPedido(), p.IdPedido());
    EXPECT_EQ(back.Nome(), QStringLiteral("Maria"));
    EXPECT_EQ(back.Fone(), QStringLiteral("11987654321"));
    EXPECT_EQ(back.Observacao(), QStringLiteral("entregar na loja"));
    EXPECT_EQ(back.PathArq(), QStringLiteral("/pedidos/0101/"));
    EXPECT_EQ(back.Status(), QStringLiteral("N"));
    EXPECT_EQ(back.IdRemoto(), 0);
    EXPECT_EQ(back.IdEncadernacao(), 0);
    EXPECT_EQ(back.CodigoCliente(), QStringLiteral("CLI0042"));
    EXPECT_FALSE(back.Sending());
    EXPECT_FALSE(back.StopSendSignal());
    ASSERT_EQ(back.Itens().size(), 2u);
    // Reading back goes by ITEM, so back's first item is item 1, which was the second one added to
    // p.
    EXPECT_EQ(describe(*back.Itens()[0]), describe(*p.Itens()[1]));
    EXPECT_EQ(describe(*back.Itens()[1]), describe(*p.Itens()[0]));
    for (const auto &item : back.Itens()) {
        // Both items were stored with final product 8: IdProdutoFinal reads back as 0, while
        // Produto returns that 8 as text.
        EXPECT_EQ(item->IdProdutoFinal(), 0);
        EXPECT_EQ(item->Produto(), QStringLiteral("8")); // the stored final product, as text
    }

    // The sending moment comes from the program's clock, the issue moment from the database.
    const auto times = dbRead([&](DbConnection &c) {
        DbQuery q = c.query(
            QStringLiteral("select DATA_ENVIO, DATA_EMISSAO from PEDIDOS where ID = ?"),
            {p.IdPedido()});
        q.next();
        return std::make_pair(q.timestamp("DATA_ENVIO"), q.timestamp("DATA_EMISSAO"));
    });
    EXPECT_EQ(times.first, now);
    // DATA_EMISSAO is set by the database and not by the clock, so only its validity is checked.
    EXPECT_TRUE(times.second.isValid());
}

TEST_F(OrderStore, SavingAgainUpdatesInPlaceWithoutDuplicates)
{
    TPedido p;
    addTestItem(p, 1);
    addTestItem(p, 2);
    p.Save();
    const int id = p.IdPedido();

    TPedido loaded(id);
    loaded.setIdRemoto(777);
    loaded.setNome(QStringLiteral("Outro nome"));
    // Index 1 of a loaded order is item 2, because items load in ITEM order.
    loaded.Itens()[1]->setQuantidade(9);
    loaded.Save();
    // A second Save with no changes in between must update the same rows again; the row counts
    // below show that neither Save added rows.
    loaded.Save();
    EXPECT_EQ(loaded.IdPedido(), id);

    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PEDIDOS")), 1);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PEDIDOS_ITENS")), 2);
    const TPedido back(id);
    EXPECT_EQ(back.IdRemoto(), 777);
    EXPECT_EQ(back.Nome(), QStringLiteral("Outro nome"));
    EXPECT_EQ(back.Itens()[1]->Quantidade(), 9);

    // A second new order gets a number of its own.
    TPedido second;
    // An order with no items can still be saved and gets a number that differs from the first
    // order's.
    second.Save();
    EXPECT_NE(second.IdPedido(), id);
    EXPECT_GT(second.IdPedido(), 0);
}

TEST_F(OrderStore, QuotesAndAccentsAreStoredUnchanged)
{
    const QString nome = QStringLiteral("D'Ávila & Filhos — ação");
    const QString fone = QStringLiteral("(11) 9'8765");
    // Quotes, a statement-like text, a line break and non-ASCII characters must all come back
    // exactly as they were given.
    const QString obs = QStringLiteral("'); delete from PEDIDOS; --\nsegunda linha ç ü €");
    TPedido p;
    p.setNome(nome);
    p.setFone(fone);
    p.setObservacao(obs);
    p.addItem(QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("/fotos/São João/"),
              QStringLiteral("o'neil.jpg"), -1, 1, 1, 1, 1, 0, 0, 0, 0, 0, obs,
              QStringLiteral("N"), QString(), QStringLiteral("Praia d'Água.jpg"), QString(),
              QString(), 8);
    p.Save();

    const TPedido back(p.IdPedido());
    EXPECT_EQ(back.Nome(), nome);
    EXPECT_EQ(back.Fone(), fone);
    EXPECT_EQ(back.Observacao(), obs);
    ASSERT_EQ(back.Itens().size(), 1u);
    EXPECT_EQ(back.Itens()[0]->PathArq(), QStringLiteral("/fotos/São João/"));
    EXPECT_EQ(back.Itens()[0]->NomeArq(), QStringLiteral("o'neil.jpg"));
    EXPECT_EQ(back.Itens()[0]->Nome_Original(), QStringLiteral("Praia d'Água.jpg"));
    EXPECT_EQ(back.Itens()[0]->Observacao(), obs);
}

TEST_F(OrderStore, AFailingSaveLeavesNothingBehind)
{
    TPedido p;
    p.setNome(QStringLiteral("Falha"));
    addTestItem(p, 1);
    // The second item cannot be stored (a two-letter status): the header and the first item
    // written before it must go too.
    p.addItem(QStringLiteral("I"), QStringLiteral("I"), QString(), QStringLiteral("b.jpg"), -1, 2,
              1, 1, 1, 0, 0, 0, 0, 0, QString(), QStringLiteral("NN"), QString(), QString(),
              QString(), QString(), 8);
    // Save is expected to throw; messageOf turns the exception into its text so that the text can
    // be inspected.
    const QString message = messageOf([&] { p.Save(); });
    EXPECT_NE(message, QStringLiteral("<no error>"));
    EXPECT_TRUE(message.contains(QLatin1String("truncation"), Qt::CaseInsensitive))
        << message.toStdString();
    // Neither the header nor the first item is left in the database, so the whole Save was undone.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PEDIDOS")), 0);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PEDIDOS_ITENS")), 0);
    // The object drops the number it may have been given during the failed Save, and so does its
    // first item, so a later Save treats the order as new.
    EXPECT_EQ(p.IdPedido(), -1);
    EXPECT_EQ(p.Itens()[0]->Pedido(), -1);
    // The failed Save leaves no open database connection registered with Qt.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());

    // Put right, the same object stores as a new order.
    p.Itens()[1]->setStatusItem(QStringLiteral("N"));
    p.Save();
    EXPECT_GT(p.IdPedido(), 0);
    // ID in PEDIDOS_ITENS holds the number of the order that an item belongs to.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PEDIDOS_ITENS where ID = ?"),
                        {p.IdPedido()}),
              2);
}

TEST_F(OrderStore, TwoThreadsSavingAtTheSameTimeBothSucceed)
{
    constexpr int kOrdersPerThread = 8;
    std::vector<int> ids[2];
    // Each thread writes only to its own index in ids and errors, so the two threads share no
    // slot. A caught message is kept here and reported from the main thread after both threads
    // have joined.
    std::optional<QString> errors[2];
    auto work = [&](int t) {
        try {
            for (int n = 0; n < kOrdersPerThread; ++n) {
                TPedido p;
                p.setNome(QStringLiteral("thread %1 pedido %2").arg(t).arg(n));
                for (int i = 1; i <= 3; ++i)
                    addTestItem(p, i);
                p.Save();
                p.updateStatus(QStringLiteral("E"));
                ids[t].push_back(p.IdPedido());
            }
        } catch (const ELumivista &e) {
            errors[t] = e.message();
        }
    };
    std::thread a(work, 0);
    std::thread b(work, 1);
    a.join();
    b.join();

    for (int t = 0; t < 2; ++t)
        EXPECT_FALSE(errors[t].has_value()) << errors[t].value_or(QString()).toStdString();
    std::set<int> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    // Sixteen different numbers mean that the two threads never got the same order number.
    EXPECT_EQ(all.size(), size_t(2 * kOrdersPerThread));
    // Every one of the 16 orders shows the status set after its Save, so no update went missing.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PEDIDOS where STATUS = 'E'")),
              2 * kOrdersPerThread);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PEDIDOS_ITENS")),
              2 * kOrdersPerThread * 3);
}

TEST_F(OrderStore, UnknownNumbersRaiseTheFixedMessage)
{
    TPedido stored;
    stored.Save();
    // The cases are zero, a negative number and a number 1000 above the one just stored, which no
    // stored order has.
    for (int id : {0, -2, stored.IdPedido() + 1000}) {
        EXPECT_EQ(messageOf([&] { TPedido p(id); }),
                  QStringLiteral("Error ao carregar dados do pedido. Id inválido!"))
            << id;
    }
}

TEST_F(OrderStore, ItemStatusPropertyAcceptsOnlyEAndN)
{
    TPedido p;
    addTestItem(p, 1);
    TItemPedido &item = *p.Itens()[0];
    struct Case
    {
        const char *value;
        bool accepted;
    };
    const Case cases[] = {{"E", true}, {"N", true}, {"X", false}, {"", false}, {"e", false},
                          {"EN", false}};
    for (const Case &c : cases) {
        // Resetting to "N" before each case means that a rejected value must be seen to leave "N"
        // in place, not a value left over from the previous case.
        item.setStatusItem(QStringLiteral("N"));
        const QString message = messageOf([&] { item.setStatusItem(QString::fromUtf8(c.value)); });
        if (c.accepted) {
            EXPECT_EQ(message, QStringLiteral("<no error>")) << c.value;
            EXPECT_EQ(item.StatusItem(), QString::fromUtf8(c.value));
        } else {
            EXPECT_EQ(message, QStringLiteral("Status desconhecido.")) << c.value;
            EXPECT_EQ(item.StatusItem(), QStringLiteral("N")) << c.value;
        }
    }
}

TEST_F(OrderStore, StatusChangesAreStored)
{
    TPedido p;
    addTestItem(p, 1);
    addTestItem(p, 2);
    p.Save();

    // updateStatus returns true and changes the object as well as the stored row, which the reload
    // below confirms.
    EXPECT_TRUE(p.updateStatus(QStringLiteral("X")));
    EXPECT_EQ(p.Status(), QStringLiteral("X"));
    TPedido loaded(p.IdPedido());
    EXPECT_TRUE(loaded.Itens()[1]->updateStatus(QStringLiteral("E")));
    EXPECT_EQ(loaded.Itens()[1]->StatusItem(), QStringLiteral("E"));

    const TPedido back(p.IdPedido());
    EXPECT_EQ(back.Status(), QStringLiteral("X"));
    // Changing the status of item 2 leaves item 1 as it was.
    EXPECT_EQ(back.Itens()[0]->StatusItem(), QStringLiteral("N"));
    EXPECT_EQ(back.Itens()[1]->StatusItem(), QStringLiteral("E"));

    // A status for an order or item that is not stored is an error, never a silent success; the
    // object keeps its status.
    TPedido unsaved;
    EXPECT_THROW(unsaved.updateStatus(QStringLiteral("A")), ELumivista);
    EXPECT_EQ(unsaved.Status(), QStringLiteral("N"));
    // Item 3 is added to the object only and is never saved, so it has no stored row whose status
    // could change.
    addTestItem(loaded, 3);
    EXPECT_THROW(loaded.Itens()[2]->updateStatus(QStringLiteral("E")), ELumivista);
    EXPECT_EQ(loaded.Itens()[2]->StatusItem(), QStringLiteral("N"));
}

TEST_F(OrderStore, CancellationDependsOnTheServersAnswer)
{
    struct Case
    {
        const char *name;
        int idRemoto;
        // Each case sets idRemoto and the handler's answer; expected is the status after
        // cancellation, and serverAsked tells whether the handler must have been called.
        std::optional<ServerCancelResult> server; // nullopt: the built-in link (no server)
        const char *expected;
        bool serverAsked;
    };
    const Case cases[] = {
        {"never accepted by the server", 0, ServerCancelResult::Accepted, "A", false},
        {"server unreachable", 55, std::nullopt, "C", false},
        {"server cancels its copy", 55, ServerCancelResult::Accepted, "A", true},
        {"server refuses", 55, ServerCancelResult::Refused, "C", true},
        {"server unreachable through the link", 55, ServerCancelResult::Unreachable, "C", true},
    };
    for (const Case &c : cases) {
        std::optional<int> asked;
        if (c.server) {
            const ServerCancelResult answer = *c.server;
            // The handler records which remote number it was asked about, so the test can check
            // that the server was asked for 55.
            setCancelOrderOnServerHandler([&asked, answer](int idRemoto) {
                asked = idRemoto;
                return answer;
            });
        } else {
            setCancelOrderOnServerHandler(nullptr);
        }
        TPedido p;
        p.setIdRemoto(c.idRemoto);
        p.Save();
        // cancelarPedido returns true in all five cases; only the resulting status differs: "A"
        // when the server accepted or the order was never on the server, and "C" otherwise.
        EXPECT_TRUE(p.cancelarPedido()) << c.name;
        EXPECT_EQ(p.Status(), QString::fromLatin1(c.expected)) << c.name;
        // Reloading by number checks that the status was stored and not only set on the object.
        EXPECT_EQ(TPedido(p.IdPedido()).Status(), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(asked.has_value(), c.serverAsked) << c.name;
        if (asked) {
            EXPECT_EQ(*asked, 55) << c.name;
        }
    }

    // A failure reported by the server link reaches the caller with its message; the status
    // stays as it was.
    setCancelOrderOnServerHandler(
        [](int) -> ServerCancelResult { throw ELumivista(QStringLiteral("erro do servidor")); });
    TPedido p;
    p.setIdRemoto(9);
    p.Save();
    EXPECT_EQ(messageOf([&] { p.cancelarPedido(); }), QStringLiteral("erro do servidor"));
    // Because of the exception the stored status is still "N", the status of a new order.
    EXPECT_EQ(TPedido(p.IdPedido()).Status(), QStringLiteral("N"));
}

TEST(OrderStoreWithoutDatabase, EveryRoutineRaisesWithAMessage)
{
    // This test has no TempDatabase; it uses a program folder of its own instead.
    TempProgramFolder folder;
    installDatabaseDefinition(folder);
    // The database file is filled with 4096 bytes of 'x', so every attempt to open it fails.
    folder.write(QStringLiteral("lumivista.fdb"), QByteArray(4096, 'x'));
    TPedido p;
    addTestItem(p, 1);
    const std::pair<const char *, std::function<void()>> routines[] = {
        {"load", [] { TPedido loaded(1); }},
        {"save", [&] { p.Save(); }},
        {"order status", [&] { p.updateStatus(QStringLiteral("E")); }},
        {"item status", [&] { p.Itens()[0]->updateStatus(QStringLiteral("E")); }},
        {"cancel", [&] { p.cancelarPedido(); }},
    };
    for (const auto &[name, routine] : routines) {
        // Each routine must fail with the message that the local database could not be opened, so
        // a failure to open is never swallowed.
        EXPECT_TRUE(messageOf(routine).startsWith(
            QStringLiteral("Não foi possível abrir o banco de dados local ")))
            << name;
    }
    // The failed Save and status change leave the object's number and status as they were.
    EXPECT_EQ(p.IdPedido(), -1);
    EXPECT_EQ(p.Status(), QStringLiteral("N"));
}
