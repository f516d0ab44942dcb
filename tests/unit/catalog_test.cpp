// The product catalog module: cached lists, lookups and the list-filling rules.
#include "Database.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "uDMClient.h"

#include <gtest/gtest.h>

namespace {

// Maps every element through the given accessor and keeps the list's order, so the tests compare
// both which ids are present and their order; an empty list gives an empty vector.
template <class T, class F>
std::vector<int> idsOf(const std::vector<T> &list, F id)
{
    std::vector<int> out;
    for (const T &t : list)
        out.push_back(id(t));
    return out;
}

std::vector<int> sizeIds(const std::vector<TTamanhos> &l)
{
    return idsOf(l, [](const TTamanhos &t) { return t.ID(); });
}
std::vector<int> finishIds(const std::vector<TAcabamento> &l)
{
    return idsOf(l, [](const TAcabamento &a) { return a.ID(); });
}
// Final products expose their id as Id(), while sizes and finishes use ID().
std::vector<int> productIds(const std::vector<TProdutoFinal> &l)
{
    return idsOf(l, [](const TProdutoFinal &p) { return p.Id(); });
}

// Reads the display text of every entry by index from 0 to count()-1, duplicates included, so the
// result shows exactly what the user would see in the list.
QStringList textsOf(const IChoiceList &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.text(i);
    return out;
}

// A catalog where every active/inactive rule decides about some row (tests/data).
class CatalogRules : public ::testing::Test
{
protected:
    // The rules script goes into the fresh database that db set up; dm already exists at this
    // point, which works because the client reads its lists only when first asked (see
    // ListsAreReadOncePerRun).
    void SetUp() override
    {
        LocalDatabase::loadScriptFile(QStringLiteral(LV_TEST_DATA_DIR "/catalog_rules.sql"));
    }
    // Declared before dm, so the temporary database is in place before the client is built and is
    // torn down only after it.
    TempDatabase db;
    TdmClient dm;
};

} // namespace

TEST_F(CatalogRules, CachedListsKeepOnlyWhatTheirRulesAllow)
{
    // Finishes: active, with an active product whose size and final product are active; by name.
    EXPECT_EQ(finishIds(dm.ListaAcabamento()), (std::vector<int>{1, 2, 4, 5}));

    // Combinations: active product, size and finish of the product's class, all three active.
    std::vector<std::tuple<int, int, int, QString>> combos;
    // Each combination becomes one tuple (size, finish, final product, size name), so a single
    // vector comparison checks content and order together.
    for (const auto &c : dm.ListaPapel_Tam())
        combos.emplace_back(c.Tamanho(), c.IDAcabamento(), c.ProdutoFinal(), c.DescTamanho());
    // Sizes 12 and 24, inactive, never appear here, although the plain sizes list below still has
    // them.
    const std::vector<std::tuple<int, int, int, QString>> expectedCombos = {
        {10, 1, 8, "10x15"},          {10, 1, 9, "10x15"},         {10, 2, 8, "10x15"},
        {11, 2, 8, "15x21"},          {20, 4, 30, "Banner 100x150"}, {20, 4, 31, "Banner 100x150"},
        {21, 4, 30, "Banner livre"}, {22, 5, 33, "Vinil 50x50"}};
    EXPECT_EQ(combos, expectedCombos);

    // Links: active finish and final product with an active product of the same pair.
    std::vector<std::tuple<int, int, QString>> links;
    // Finish 5 with product 33 appears twice, once per class, so a link is told apart by its class
    // as well as by the pair.
    for (const auto &l : dm.ListaAcabxPFxTP())
        links.emplace_back(l.Acabamento(), l.ProdutoFinal(), l.Classe());
    const std::vector<std::tuple<int, int, QString>> expectedLinks = {
        {1, 8, "I"}, {4, 30, "G"}, {4, 31, "G"}, {5, 33, "G"}, {5, 33, "I"}};
    EXPECT_EQ(links, expectedLinks);

    // Final products: their own status is not tested (32 is inactive and still listed).
    EXPECT_EQ(productIds(dm.ListaProdutoFinal()), (std::vector<int>{8, 9, 30, 31, 32, 33}));

    // Sizes, by name: their own status is not tested (12 and 24 are inactive), nor their class.
    EXPECT_EQ(sizeIds(dm.ListaTamanhos()), (std::vector<int>{10, 12, 11, 20, 24, 21, 14, 22}));
    // The front entry is size 10, the first one in the name order checked above; each of its
    // columns is checked once here.
    const TTamanhos &first = dm.ListaTamanhos().front();
    EXPECT_EQ(first.Descricao(), QStringLiteral("10x15"));
    EXPECT_EQ(first.Tam_Vert(), 102);
    EXPECT_EQ(first.Tam_Hor(), 152);
    EXPECT_EQ(first.Resolucao(), 300);
    EXPECT_EQ(first.ProdutoFinal(), 8);
    EXPECT_EQ(first.MargemVertical(), 1);
    EXPECT_EQ(first.MargemHorizontal(), 2);
    EXPECT_EQ(first.TipoPedido(), QStringLiteral("I"));
    EXPECT_EQ(first.Classe(), QStringLiteral("I"));
}

TEST_F(CatalogRules, LookupsAnswerTheComposersQuestions)
{
    // Filtering by class keeps the sizes list's order (10, 12, 11, 20, 24, 21, 14, 22 gives 10,
    // 12, 11, 14 for I) and keeps the inactive sizes; the class is matched case-sensitively, so
    // "i" finds nothing.
    EXPECT_EQ(sizeIds(dm.GetTamanhos(QStringLiteral("I"))), (std::vector<int>{10, 12, 11, 14}));
    EXPECT_EQ(sizeIds(dm.GetTamanhos(QStringLiteral("G"))), (std::vector<int>{20, 24, 21, 22}));
    EXPECT_TRUE(dm.GetTamanhos(QStringLiteral("i")).empty());

    // Finishes come from the combinations list: size 10 has the combinations (1,8), (1,9) and
    // (2,8), which gives 1, 1, 2; size 20 has (4,30) and (4,31), which gives 4, 4; unknown sizes
    // give nothing.
    const std::pair<int, std::vector<int>> finishesBySize[] = {
        {10, {1, 1, 2}}, // Brilho once per final product it is sold as
        {11, {2}},
        {12, {}}, // the inactive size has no combination
        {14, {}},
        {20, {4, 4}},
        {999, {}},
    };
    for (const auto &[size, expected] : finishesBySize)
        EXPECT_EQ(finishIds(dm.GetAcabamentos(size)), expected) << size;

    // Only finishes with a class-G link are listed, each once: 4 has two G links and 5 has one, so
    // the result is 4, 5 and not 4, 4, 5.
    const std::vector<TAcabamento> gf = dm.GetAcabamentoGF();
    ASSERT_EQ(finishIds(gf), (std::vector<int>{4, 5}));
    EXPECT_EQ(gf[0].Acabamento(), QStringLiteral("Lona"));

    const std::pair<int, std::vector<int>> productsByMaterial[] = {
        {4, {30, 31}}, // by final product name: Banner, Faixa
        {5, {33}},     // the inactive 32 and the class-I link are left out
        {6, {}},
        {1, {}},
    };
    for (const auto &[material, expected] : productsByMaterial)
        EXPECT_EQ(productIds(dm.GetProdutoFinalGF(material)), expected) << material;
    // The first product of material 4 is 30, whose warning threshold and message are read from its
    // row.
    const std::vector<TProdutoFinal> banner = dm.GetProdutoFinalGF(4);
    EXPECT_EQ(banner[0].Tam_Warning(), 1000);
    EXPECT_EQ(banner[0].MSG_Warning(), QStringLiteral("Aviso do banner"));

    // Sizes come from the combinations that share both material and product: (4,30) matches sizes
    // 20 and 21; (1,8) still answers 10 although it is a class-I pair.
    const std::tuple<int, int, std::vector<int>> sizesByChoice[] = {
        {4, 30, {20, 21}}, // the inactive size 24 is left out
        {4, 31, {20}},
        {5, 33, {22}},
        {5, 32, {}},
        {1, 8, {10}}, // the class is not tested here
    };
    for (const auto &[material, product, expected] : sizesByChoice)
        EXPECT_EQ(sizeIds(dm.GetTamanhoGF(material, product)), expected)
            << material << "/" << product;
    // The second size for (4,30) is 21, "Banner livre", which carries maximum measures in place of
    // fixed ones.
    const std::vector<TTamanhos> livre = dm.GetTamanhoGF(4, 30);
    EXPECT_EQ(livre[1].TamanhoMaximo1(), 900);
    EXPECT_EQ(livre[1].TamanhoMaximo2(), 1500);
}

TEST_F(CatalogRules, ProductAndSizeListsSelectASingleChoiceAndEnableOnlyRealChoices)
{
    // Each case names the fill call to run and the texts, selected index and enabled state
    // expected after it.
    struct Case
    {
        const char *name;
        std::function<void(IChoiceList &)> fill;
        QStringList texts;
        int index;
        bool enabled;
    };
    // Two or more entries leave nothing selected and the list enabled; exactly one entry is
    // selected and the list disabled; no entry leaves the list empty and disabled.
    const Case cases[] = {
        {"two products", [&](IChoiceList &l) { dm.AtualizarObjProdFinal(4, l); },
         {"Banner", "Faixa"}, -1, true},
        {"one product", [&](IChoiceList &l) { dm.AtualizarObjProdFinal(5, l); }, {"Adesivo"}, 0,
         false},
        {"no product", [&](IChoiceList &l) { dm.AtualizarObjProdFinal(6, l); }, {}, -1, false},
        {"two sizes", [&](IChoiceList &l) { dm.AtualizarObjTamanhos(4, 30, l); },
         {"Banner 100x150", "Banner livre"}, -1, true},
        {"one size", [&](IChoiceList &l) { dm.AtualizarObjTamanhos(4, 31, l); },
         {"Banner 100x150"}, 0, false},
        {"no size", [&](IChoiceList &l) { dm.AtualizarObjTamanhos(5, 32, l); }, {}, -1, false},
    };
    // Every list starts stale, with an old entry selected and the list disabled, so each case
    // shows that filling replaces the entries, resets the selection and sets the enabled state
    // itself.
    for (const Case &c : cases) {
        ChoiceList list;
        list.addItem(QStringLiteral("velho"), 1);
        list.setItemIndex(0);
        list.setEnabled(false);
        std::vector<int> changes;
        // Records every index the list reports, so the test can see both the clearing and any
        // automatic selection.
        list.onChange = [&](int i) { changes.push_back(i); };

        c.fill(list);
        EXPECT_EQ(textsOf(list), c.texts) << c.name;
        EXPECT_EQ(list.itemIndex(), c.index) << c.name;
        EXPECT_EQ(list.isEnabled(), c.enabled) << c.name;
        // The old selection is cleared first; a single entry is then selected, which the list
        // reports like a user's choice.
        EXPECT_EQ(changes.front(), -1) << c.name;
        // The last reported index is the final one: -1 when there are zero or two entries, 0 when
        // a single entry was selected.
        EXPECT_EQ(changes.back(), c.index) << c.name;
    }

    // Each entry of a product list carries its TProdutoFinal record; asking for it as another type
    // gives null.
    ChoiceList products;
    dm.AtualizarObjProdFinal(5, products);
    ASSERT_NE(products.selected<TProdutoFinal>(), nullptr);
    EXPECT_EQ(products.selected<TProdutoFinal>()->Id(), 33);
    EXPECT_EQ(products.selected<TTamanhos>(), nullptr);
}

TEST_F(CatalogRules, PaperListIsRefilledWithoutSelectionAndKeepsItsEnabledState)
{
    // Both starting states are tried to show that filling the paper list never changes the enabled
    // state.
    for (bool enabled : {true, false}) {
        ChoiceList list;
        list.addItem(QStringLiteral("velho"), 1);
        list.setItemIndex(0);
        list.setEnabled(enabled);
        dm.AtualizarObjPapel(10, list);
        // The texts follow the finishes for size 10 (1, 1, 2): Brilho is repeated once for each
        // final product it is sold as.
        EXPECT_EQ(textsOf(list), (QStringList{"Brilho", "Brilho", "Fosco"}));
        EXPECT_EQ(list.itemIndex(), -1);
        EXPECT_EQ(list.isEnabled(), enabled);
        // The third entry carries the finish record for id 2.
        ASSERT_NE(std::any_cast<TAcabamento>(list.record(2)), nullptr);
        EXPECT_EQ(std::any_cast<TAcabamento>(list.record(2))->ID(), 2);
    }
}

TEST_F(CatalogRules, SizeNamesUsePortugueseNumbers)
{
    // A size's name is built from its vertical then horizontal measure: size 10 holds 102 and 152,
    // which gives "10,2 X 15,2 cm"; size 13 exists but is not in the sizes list, so the name
    // lookup goes through that list and answers empty.
    const std::pair<int, const char *> names[] = {
        {10, "10,2 X 15,2 cm"},
        {20, "100,0 X 150,0 cm"},
        {12, "12,7 X 17,8 cm"}, // inactive, but in the sizes list
        {13, ""},               // not in the sizes list
        {999, ""},
    };
    for (const auto &[id, expected] : names)
        EXPECT_EQ(dm.GetNomeTamanhoByID(id), QString::fromUtf8(expected)) << id;
}

TEST(CatalogSizeText, CentimetresHaveOneDecimalAfterThreeSignificantDigits)
{
    // The measure is divided by ten and kept to three significant digits before one decimal, with
    // a dot for thousands and a comma for decimals: 1524 gives 152.4 and then 152,0; 1525 rounds
    // up to 153,0; 9995 gives 999.5 and rounds to 1.000,0; 12345 gives 1.230,0.
    const std::pair<int, const char *> cases[] = {
        {0, "0,0"},       {1, "0,1"},         {100, "10,0"},      {152, "15,2"},
        {999, "99,9"},    {1524, "152,0"},    {1525, "153,0"},    {9995, "1.000,0"},
        {10000, "1.000,0"}, {12345, "1.230,0"}, {1234567, "123.000,0"},
    };
    for (const auto &[mm, expected] : cases)
        EXPECT_EQ(formatCentimetros(mm), QString::fromUtf8(expected)) << mm;
    // The first argument is written first, whichever of the two is larger.
    EXPECT_EQ(formatTamanhoCm(150, 100), QStringLiteral("15,0 X 10,0 cm"));
    EXPECT_EQ(formatTamanhoCm(203, 254), QStringLiteral("20,3 X 25,4 cm"));
}

TEST_F(CatalogRules, OneSizeIsReadByIdWhateverItsStatus)
{
    // Building a size from its id reads the row directly, so inactive (12) and unlisted (13) sizes
    // load; an id with no row throws ELumivista with a fixed message.
    const TTamanhos inactive(12);
    EXPECT_EQ(inactive.Descricao(), QStringLiteral("13x18 antigo"));
    EXPECT_EQ(inactive.Tam_Vert(), 127);
    const TTamanhos unlisted(13);
    EXPECT_EQ(unlisted.Descricao(), QStringLiteral("Só metálico"));
    try {
        TTamanhos missing(999);
        FAIL() << "no error";
    } catch (const ELumivista &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error ao carregar o tamanho. Id inválido!"));
    }
}

TEST_F(CatalogRules, ListsAreReadOncePerRun)
{
    // The first request fills this client's cache; the rows inserted next (an active class-I size
    // 30 with an active product) are not seen by the same client, but a new client reads them.
    EXPECT_EQ(dm.GetTamanhos(QStringLiteral("I")).size(), 4u);
    LocalDatabase::loadScript(QStringLiteral(
        "insert into TAMANHOS (ID, DESCRICAO, TIPO_PEDIDO, CLASSE, STATUS_TAM) "
        "values (30, '20x30', 'I', 'I', 'A');"
        "insert into PRODUTOS values (40, 30, 1, 8, 'I', 'A');"));
    EXPECT_EQ(dm.GetTamanhos(QStringLiteral("I")).size(), 4u);
    TdmClient fresh;
    EXPECT_EQ(fresh.GetTamanhos(QStringLiteral("I")).size(), 5u);
}

TEST(CatalogWithoutRows, AnEmptyCatalogGivesEmptyAnswers)
{
    // A new database with its schema and no catalog rows: every lookup answers empty, and a
    // product list filled from nothing ends up empty and disabled.
    TempDatabase db;
    TdmClient dm;
    EXPECT_TRUE(dm.GetTamanhos(QStringLiteral("I")).empty());
    EXPECT_TRUE(dm.GetAcabamentos(1).empty());
    EXPECT_TRUE(dm.GetAcabamentoGF().empty());
    EXPECT_TRUE(dm.GetProdutoFinalGF(1).empty());
    EXPECT_TRUE(dm.GetTamanhoGF(1, 1).empty());
    EXPECT_EQ(dm.GetNomeTamanhoByID(1), QString());
    ChoiceList list;
    dm.AtualizarObjProdFinal(1, list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.isEnabled());
}

TEST(CatalogWithoutRows, AFailedReadIsTriedAgainOnTheNextRequest)
{
    // The definition is installed but no database file exists yet, so the first request throws;
    // the failure is not cached, and the same client reads the rows once the database is created
    // and loaded.
    TempProgramFolder folder;
    installDatabaseDefinition(folder);
    TdmClient dm;
    EXPECT_THROW(dm.GetTamanhos(QStringLiteral("I")), ELumivista);
    LocalDatabase::createIfMissing();
    LocalDatabase::loadScriptFile(QStringLiteral(LV_TEST_DATA_DIR "/catalog_rules.sql"));
    EXPECT_EQ(dm.GetTamanhos(QStringLiteral("I")).size(), 4u);
}

// The demo installation's catalog (data/demo-catalog.sql) answers what the composers ask.
TEST(DemoCatalog, OffersDigitalPrintsAndLargeFormats)
{
    // The demo script loads into a fresh database before the client is built.
    TempDatabase db;
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
    TdmClient dm;

    QStringList digital;
    for (const TTamanhos &t : dm.GetTamanhos(QStringLiteral("I")))
        digital << t.Descricao();
    EXPECT_EQ(digital, (QStringList{"10x15", "13x18", "15x21", "20x25", "20x30", "30x45",
                                    "Personalizado"}));
    // The first class-I size is 10x15, and the name lookup turns its 102 by 152 into the
    // centimetre text.
    const TTamanhos tenByFifteen = dm.GetTamanhos(QStringLiteral("I")).front();
    EXPECT_EQ(tenByFifteen.Tam_Vert(), 102);
    EXPECT_EQ(tenByFifteen.Tam_Hor(), 152);
    EXPECT_EQ(tenByFifteen.ProdutoFinal(), 8);
    EXPECT_EQ(dm.GetNomeTamanhoByID(tenByFifteen.ID()), QStringLiteral("10,2 X 15,2 cm"));
    // The last size, "Personalizado", has zero measures.
    const TTamanhos custom = dm.GetTamanhos(QStringLiteral("I")).back();
    EXPECT_EQ(custom.Tam_Vert(), 0);
    EXPECT_EQ(custom.Tam_Hor(), 0);

    ChoiceList papers;
    dm.AtualizarObjPapel(tenByFifteen.ID(), papers);
    EXPECT_EQ(textsOf(papers), (QStringList{"Brilho", "Fosco", "Lustre", "Perolado"}));

    QStringList materials;
    for (const TAcabamento &a : dm.GetAcabamentoGF())
        materials << a.Acabamento();
    EXPECT_EQ(materials,
              (QStringList{"Adesivo Vinil", "Canvas", "Lona Fosca", "Papel Fotográfico"}));
    // Every large-format material has at least one product, and every product has at least one
    // size, so no choice in that chain leads to an empty list.
    for (const TAcabamento &a : dm.GetAcabamentoGF()) {
        ChoiceList products;
        dm.AtualizarObjProdFinal(a.ID(), products);
        EXPECT_GE(products.count(), 1) << a.Acabamento().toStdString();
        for (int i = 0; i < products.count(); ++i) {
            const auto *p = std::any_cast<TProdutoFinal>(products.record(i));
            EXPECT_FALSE(dm.GetTamanhoGF(a.ID(), p->Id()).empty())
                << a.Acabamento().toStdString() << " / " << p->Descricao().toStdString();
        }
    }
    // Large-format sizes carry limits or fixed measures.
    for (const TTamanhos &t : dm.GetTamanhos(QStringLiteral("G")))
        EXPECT_TRUE((t.Tam_Vert() > 0 && t.Tam_Hor() > 0) || t.TamanhoMaximo1() > 0)
            << t.Descricao().toStdString();
}
