// Binding options: the catalog loaders, the restriction test, the list-filling routines and the
// album and box cascades.
#include "Database.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "EncOpcoes.h"
#include "LvError.h"

#include <gtest/gtest.h>

namespace {

// Collects each entry's id through idDoRegistro, in list order, so that expectations compare ids
// rather than the shown texts.
QStringList idsOf(const IChoiceList &lista)
{
    QStringList out;
    for (int i = 0; i < lista.count(); ++i)
        out << idDoRegistro(lista, i);
    return out;
}

// Collects the texts as the user sees them; it is used where a list's labels matter more than its
// ids.
QStringList textsOf(const IChoiceList &lista)
{
    QStringList out;
    for (int i = 0; i < lista.count(); ++i)
        out << lista.text(i);
    return out;
}

QString recorded(const TOpcoesEncad &op, const QString &objeto, const QString &item,
                 const QString &grupo)
{
    for (const TOpSelected &s : op.OpSelected())
        if (s.Objeto() == objeto && s.Item() == item && s.Opcional() == grupo)
            return s.IdOpcional();
    return QStringLiteral("<none>");
}

// Runs both demo scripts in this order into the current test database. The counts and orders
// expected by the database tests below rest on their rows.
void loadDemoCatalog()
{
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-encadernacoes.sql"));
}

// ---- The restriction test ----------------------------------------------------------------------

struct Escolha
{
    // One choice: the object (ALBUM1, ALBUM2, ESTOJO…), the item, the option group and the chosen
    // id.
    const char *objeto, *item, *grupo, *id;
};

// One row of the restriction table: the rows put into the catalog, the choices recorded in order,
// the choice asked about, and the answer expected from isOpRestricted.
struct RestricaoCase
{
    const char *name;
    std::vector<TOpcionaisRestricoes> restricoes;
    std::vector<Escolha> escolhas; // recorded in this order
    Escolha pergunta;              // is this choice withdrawn?
    bool restrito;
};

// Builds a restriction row: on `item`, the ids in `ids` of group `grupo` are withdrawn while group
// `grupoGatilho` has one of `gatilhos` chosen.
TOpcionaisRestricoes R(const char *item, const char *grupo, const char *ids,
                       const char *grupoGatilho, const char *gatilhos)
{
    return TOpcionaisRestricoes(QString::fromUtf8(item), QString::fromUtf8(grupo),
                                QString::fromUtf8(ids), QString::fromUtf8(grupoGatilho),
                                QString::fromUtf8(gatilhos));
}

// Cover corner 4 is withdrawn while spine 2 or spine 5 is chosen. Many cases below reuse this row.
const TOpcionaisRestricoes cantoneira4PorDorso25 = R("CAPA", "CANTONEIRA", "4", "DORSO", "/2/5/");

// Lets GoogleTest print a failing parameter by its case name.
void PrintTo(const RestricaoCase &c, std::ostream *os)
{
    *os << c.name;
}

class Restricao : public ::testing::TestWithParam<RestricaoCase>
{
};

// Each case uses a catalog that holds only restriction rows, records its choices in the order
// given, and asks about one candidate. Recording a group again replaces its earlier choice, so
// only the latest one can trigger.
TEST_P(Restricao, WithdrawsExactlyWhatTheRowsAndTheRecordedChoicesSay)
{
    const RestricaoCase &c = GetParam();
    TCatalogoEncad cat;
    cat.Restricoes = c.restricoes;
    TOpcoesEncad op(cat);
    for (const Escolha &e : c.escolhas)
        op.setOpSelected(e.objeto, e.item, e.grupo, e.id);
    EXPECT_EQ(op.isOpRestricted(c.pergunta.objeto, c.pergunta.item, c.pergunta.grupo,
                                c.pergunta.id),
              c.restrito);
}

// The cases pin down several rules. Withdrawn ids are whole items of a bare, slash or semicolon
// list. Triggers are matched between slashes. Ids ignore case, but group codes do not. Rows for
// another item are ignored, and any one matching row is enough. Each album is checked against its
// own choices only. The name generator turns each case's name into its test name, so names must
// stay unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Casos, Restricao,
    ::testing::Values(
        RestricaoCase{"EmptyTableWithdrawsNothing", {}, {{"ALBUM1", "CAPA", "DORSO", "2"}},
                      {"ALBUM1", "CAPA", "CANTONEIRA", "4"}, false},
        RestricaoCase{"ListedTriggerWithdraws", {cantoneira4PorDorso25},
                      {{"ALBUM1", "CAPA", "DORSO", "5"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "4"},
                      true},
        RestricaoCase{"OtherChoicesOfTheGroupStay", {cantoneira4PorDorso25},
                      {{"ALBUM1", "CAPA", "DORSO", "5"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "3"},
                      false},
        RestricaoCase{"UnlistedTriggerDoesNot", {cantoneira4PorDorso25},
                      {{"ALBUM1", "CAPA", "DORSO", "3"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "4"},
                      false},
        RestricaoCase{"GroupNotChosenYetDoesNot", {cantoneira4PorDorso25}, {},
                      {"ALBUM1", "CAPA", "CANTONEIRA", "4"}, false},
        RestricaoCase{"ChoosingAgainReplacesTheTrigger", {cantoneira4PorDorso25},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}, {"ALBUM1", "CAPA", "DORSO", "3"}},
                      {"ALBUM1", "CAPA", "CANTONEIRA", "4"}, false},
        // The withdrawn ids are whole items of their list: 12 withdraws 12, not 1 nor 2.
        RestricaoCase{"Id12KeepsId1", {R("CAPA", "CANTONEIRA", "12", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "1"},
                      false},
        RestricaoCase{"Id12KeepsId2", {R("CAPA", "CANTONEIRA", "12", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "2"},
                      false},
        RestricaoCase{"Id12WithdrawsId12", {R("CAPA", "CANTONEIRA", "12", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "12"},
                      true},
        RestricaoCase{"Id12KeepsId3", {R("CAPA", "CANTONEIRA", "12", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "3"},
                      false},
        RestricaoCase{"SlashListWithdrawsEachItem", {R("CAPA", "CANTONEIRA", "/1/10/", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "10"},
                      true},
        RestricaoCase{"SlashListKeepsAPartOfAnItem", {R("CAPA", "CANTONEIRA", "/10/12/", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "1"},
                      false},
        RestricaoCase{"SemicolonListWithdrawsEachItem", {R("CAPA", "CANTONEIRA", "3;12", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "12"},
                      true},
        RestricaoCase{"EmptyCandidateIsNeverWithdrawn", {R("CAPA", "CANTONEIRA", "12", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", ""},
                      false},
        // The triggering ids are matched between slashes: /12/ is not triggered by 1.
        RestricaoCase{"Slash12NotTriggeredBy1", {R("CAPA", "CANTONEIRA", "4", "DORSO", "/12/")},
                      {{"ALBUM1", "CAPA", "DORSO", "1"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "4"},
                      false},
        RestricaoCase{"Slash12TriggeredBy12", {R("CAPA", "CANTONEIRA", "4", "DORSO", "/12/")},
                      {{"ALBUM1", "CAPA", "DORSO", "12"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "4"},
                      true},
        RestricaoCase{"IdsIgnoreCase", {R("CAPA", "CANTONEIRA", "/AB/", "DORSO", "/X/")},
                      {{"ALBUM1", "CAPA", "DORSO", "x"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "ab"},
                      true},
        RestricaoCase{"GroupCodesDoNotIgnoreCase", {R("CAPA", "CANTONEIRA", "4", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "dorso", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "4"},
                      false},
        RestricaoCase{"OtherItemDoesNotApply", {R("ESTOJO", "CANTONEIRA", "4", "DORSO", "/2/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}}, {"ALBUM1", "CAPA", "CANTONEIRA", "4"},
                      false},
        RestricaoCase{"LaterRowFiresWhenAnEarlierOneDoesNot",
                      {R("CAPA", "CANTONEIRA", "4", "DORSO", "/7/"),
                       R("CAPA", "CANTONEIRA", "4", "RELEVO", "/1/")},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}, {"ALBUM1", "CAPA", "RELEVO", "1"}},
                      {"ALBUM1", "CAPA", "CANTONEIRA", "4"}, true},
        // The same rows restrict each album of a double binding by its own choices.
        RestricaoCase{"FirstAlbumsChoiceDoesNotRestrictTheSecond", {cantoneira4PorDorso25},
                      {{"ALBUM1", "CAPA", "DORSO", "2"}, {"ALBUM2", "CAPA", "DORSO", "1"}},
                      {"ALBUM2", "CAPA", "CANTONEIRA", "4"}, false},
        RestricaoCase{"SecondAlbumRestrictedByItsOwnChoice", {cantoneira4PorDorso25},
                      {{"ALBUM1", "CAPA", "DORSO", "1"}, {"ALBUM2", "CAPA", "DORSO", "2"}},
                      {"ALBUM2", "CAPA", "CANTONEIRA", "4"}, true},
        RestricaoCase{"SecondAlbumsChoiceDoesNotRestrictTheFirst", {cantoneira4PorDorso25},
                      {{"ALBUM1", "CAPA", "DORSO", "1"}, {"ALBUM2", "CAPA", "DORSO", "2"}},
                      {"ALBUM1", "CAPA", "CANTONEIRA", "4"}, false}),
    [](const ::testing::TestParamInfo<RestricaoCase> &info) { return info.param.name; });

// ---- Cascades on an in-memory catalog -----------------------------------------------------------

TOpcionaisCapa opcao(const char *grupo, const char *id, const char *exige = "F")
{
    // A cover option whose description is "group id", such as "DORSO 2". The default exige "F" is
    // used for an option that asks for no engraving text.
    return TOpcionaisCapa(grupo, id, QStringLiteral("%1 %2").arg(grupo, id), exige, QString(), 0,
                          0.0);
}

// Thirteen chained lists of one album wired to a cascade, as the form wires its combo boxes.
struct Album
{
    // Thirteen chained lists plus revAlbumMae. revAlbumMae is handed to the cascade only for the
    // first album.
    ChoiceList tamanho, tipoCapa, revestimento, dorso, cantoneira, tipoPapel, corteLateral,
        laminacaoBloco, laminacaoPers, qtdeLaminas, relevo, espuma, cliche, revAlbumMae;
    // Created in the constructor once all the lists exist. The onChange handlers call through it,
    // so it must be set before any list changes.
    std::unique_ptr<TCascataAlbum> cascata;
    // These fields record what the cascade reports through its notices, so the tests can check
    // calls and their counts.
    bool textoHabilitado = true;
    QString texto = QStringLiteral("texto antigo");
    int tiposMudados = 0;
    int qtdesMudadas = 0;

    // `primeiro` decides whether the mother-album coating list is wired. quantidadeMae is captured
    // by value, so the count stays fixed for this album's life.
    Album(TOpcoesEncad &op, const QString &objeto, bool primeiro, int quantidadeMae = 0)
    {
        TListasAlbum l{&tamanho, &tipoCapa, &revestimento, &dorso, &cantoneira, &tipoPapel,
                       &corteLateral, &laminacaoBloco, &laminacaoPers, &qtdeLaminas, &relevo,
                       &espuma, &cliche, primeiro ? &revAlbumMae : nullptr};
        TAvisosCascata avisos;
        avisos.tipoMudou = [this] { ++tiposMudados; };
        avisos.qtdeLaminasMudou = [this] { ++qtdesMudadas; };
        avisos.habilitarTextoGravacao = [this](bool h) { textoHabilitado = h; };
        avisos.esvaziarTextoGravacao = [this] { texto.clear(); };
        avisos.quantidadeMae = [quantidadeMae] { return quantidadeMae; };
        cascata = std::make_unique<TCascataAlbum>(op, objeto, l, avisos);
        // Only the thirteen chained lists pass their changes to the cascade; revAlbumMae has no
        // handler.
        for (ChoiceList *c : {&tamanho, &tipoCapa, &revestimento, &dorso, &cantoneira, &tipoPapel,
                              &corteLateral, &laminacaoBloco, &laminacaoPers, &qtdeLaminas,
                              &relevo, &espuma, &cliche})
            c->onChange = [this, c](int) { cascata->mudou(*c); };
        // Fills only the first list. Every later list stays empty until a size is chosen.
        op.fillTamanhos(tamanho);
    }

    // An unknown id gives index -1, which is passed on to setItemIndex unchanged. The index is
    // returned so a test can check it.
    int select(ChoiceList &lista, const QString &id)
    {
        const int i = int(idsOf(lista).indexOf(id));
        lista.setItemIndex(i);
        return i;
    }
};

// Spine 2 withdraws corner 3, and corner 3 withdraws paper 2. After corner 3 is chosen and the
// spine then changes to 2, the corner list is refilled, but the recorded corner is still 3. The
// paper restriction therefore lasts until a corner is chosen again.
TEST(BindingCascade, AStaleChoiceKeepsRestrictingUntilItsGroupIsChosenAgain)
{
    TCatalogoEncad cat;
    // One size, one cover type and one coating, so the lists after the size fill themselves and
    // select their single option.
    cat.Tamanhos = {TTamanhoEncadernacao("S1", "20x20", "20x40", "T", 200, 400, 300, 5, 5, 60, 0)};
    cat.TiposCapa = {TTipoCapa("C1", "Capa", 0, 0)};
    cat.Revestimentos = {TRevestimento("R1", "Couro", "", "", "*", 0)};
    cat.OpcionaisCapa = {opcao("CANTONEIRA", "1"), opcao("CANTONEIRA", "3"),
                         opcao("CANTONEIRA", "4"), opcao("DORSO", "1"), opcao("DORSO", "2"),
                         opcao("TIPOPAPEL", "1"), opcao("TIPOPAPEL", "2"),
                         opcao("TIPOPAPEL", "3")};
    cat.Restricoes = {R("CAPA", "CANTONEIRA", "3", "DORSO", "/2/"),
                      R("CAPA", "TIPOPAPEL", "2", "CANTONEIRA", "/3/")};
    TOpcoesEncad op(cat);
    // Album2, not the first album, so no mother-album list is involved.
    Album a(op, ObjetoEncad::Album2, false);

    a.select(a.tamanho, "S1"); // cover type, coating: single choices, filled at once
    EXPECT_EQ(idsOf(a.dorso), (QStringList{"1", "2"}));
    a.select(a.dorso, "1");
    EXPECT_EQ(idsOf(a.cantoneira), (QStringList{"1", "3", "4"}));
    a.select(a.cantoneira, "3");
    // Paper 2 is missing because corner 3 is recorded.
    EXPECT_EQ(idsOf(a.tipoPapel), (QStringList{"1", "3"}));

    // A new spine refills the corners (3 withdrawn, nothing selected) and nothing after them.
    a.select(a.dorso, "2");
    EXPECT_EQ(idsOf(a.cantoneira), (QStringList{"1", "4"}));
    EXPECT_EQ(a.cantoneira.itemIndex(), -1);
    // Only the list right after the changed one was refilled; the paper list keeps the contents it
    // got from corner 3.
    EXPECT_EQ(idsOf(a.tipoPapel), (QStringList{"1", "3"}));
    // The record is not cleared when the corner list loses its selection, which is why paper 2
    // stays withdrawn.
    EXPECT_EQ(recorded(op, "ALBUM2", "CAPA", "CANTONEIRA"), "3");
    EXPECT_TRUE(op.isOpRestricted("ALBUM2", "CAPA", "TIPOPAPEL", "2"));

    // Choosing the corners again lifts the stale restriction.
    a.select(a.cantoneira, "4");
    // Recording corner 4 replaces the stale 3, so the paper row no longer fires.
    EXPECT_EQ(idsOf(a.tipoPapel), (QStringList{"1", "2", "3"}));
}

// Both albums share one TOpcoesEncad, so their choices sit in the same record, told apart only by
// object.
TEST(BindingCascade, TheAlbumsOfADoubleBindingAreRestrictedEachByItsOwnChoices)
{
    TCatalogoEncad cat;
    cat.Tamanhos = {TTamanhoEncadernacao("S1", "20x20", "20x40", "T", 200, 400, 300, 5, 5, 60, 0)};
    cat.TiposCapa = {TTipoCapa("C1", "Capa", 0, 0)};
    cat.Revestimentos = {TRevestimento("R1", "Couro", "", "", "*", 0)};
    cat.OpcionaisCapa = {opcao("DORSO", "1"), opcao("DORSO", "2"), opcao("CANTONEIRA", "1"),
                         opcao("CANTONEIRA", "4")};
    cat.Restricoes = {cantoneira4PorDorso25};
    TOpcoesEncad op(cat);
    Album a1(op, ObjetoEncad::Album1, false); // (no mother-album list needed here)
    Album a2(op, ObjetoEncad::Album2, false);

    a1.select(a1.tamanho, "S1");
    a2.select(a2.tamanho, "S1");
    a1.select(a1.dorso, "2");
    a2.select(a2.dorso, "1");
    // With spine 2, album 1 loses corner 4. The one corner left is selected at once and its list
    // disabled.
    EXPECT_EQ(idsOf(a1.cantoneira), (QStringList{"1"}));
    EXPECT_EQ(a1.cantoneira.itemIndex(), 0);
    EXPECT_FALSE(a1.cantoneira.isEnabled());
    // Album 1's spine 2 does not reach album 2, whose spine is 1.
    EXPECT_EQ(idsOf(a2.cantoneira), (QStringList{"1", "4"}));
    EXPECT_TRUE(a2.cantoneira.isEnabled());
}

// ---- Against the local database -----------------------------------------------------------------

class BindingCatalog : public ::testing::Test
{
protected:
    // db is declared before dm, so the temporary database is created first and destroyed last.
    TempDatabase db;
    TdmClient dm;
};

TEST_F(BindingCatalog, LoadersAnswerActiveRowsAsStoredInTheirOrder)
{
    loadDemoCatalog();
    // Inserts a cover type whose id and description are padded with blanks, to show the loader
    // keeps both as stored.
    dbWrite([](DbTransaction &tx) {
        // A text with blanks around it is taken as stored.
        tx.exec("insert into ENC_TIPO_CAPA values (' 9 ', ' Capa com Espaços ', 3, 1.5, 'A')");
    });
    const TCatalogoEncad c = TCatalogoEncad::carregar(dm);

    QStringList tam;
    for (const auto &t : c.Tamanhos)
        tam << QStringLiteral("%1 %2 %3x%4 %5dpi imp%6")
                   .arg(t.IdTamanho(), t.Tam_Fechado())
                   .arg(t.Altura())
                   .arg(t.Largura())
                   .arg(t.Resolucao())
                   .arg(t.TamanhoImpressao());
    // Each size is reduced to its id, closed size, height x width, resolution and print size, so
    // one comparison covers every field read.
    EXPECT_EQ(tam, (QStringList{"01 20x30 203x610 300dpi imp60", "02 25x25 254x508 300dpi imp61",
                                "03 30x30 305x610 300dpi imp62"}));

    QStringList capas;
    for (const auto &t : c.TiposCapa)
        capas << t.IdTipoCapa() + "=" + t.Descricao();
    // The padded row comes back with its blanks intact, in both id and description.
    EXPECT_EQ(capas, (QStringList{" 9 = Capa com Espaços ", "1=Capa Fotográfica",
                                  "3=Capa em Couro com Janela", "2=Capa em Tecido"}));

    QStringList dorsos, gravacoes;
    for (const auto &o : c.OpcionaisCapa) {
        if (o.Opcional() == "DORSO")
            dorsos << o.IdOpcional();
        if (o.Opcional() == "CLICHE")
            gravacoes << o.IdOpcional() + o.ExigeTexto();
    }
    EXPECT_EQ(dorsos, (QStringList{"2", "1"})); // by description; the inactive 9 left out
    EXPECT_EQ(gravacoes, (QStringList{"2T", "3T", "1F"}));
    EXPECT_EQ(c.OpcionaisCapa.front().Opcional(), "CANTONEIRA"); // groups in order

    QStringList revs;
    for (const auto &r : c.Revestimentos)
        revs << r.IdRev() + ":" + r.TipoEstojoNBP();
    EXPECT_EQ(revs, (QStringList{"02:3", "01:*", "03:2", "04:2;3", "05:"})); // "00" is inactive

    QStringList papeis;
    for (const auto &a : c.TiposPapel)
        papeis << QString::number(a.ID());
    EXPECT_EQ(papeis, (QStringList{"1", "2", "3", "10"})); // class "I", active, by name

    // The demo holds six restriction rows; the first is for ALBUMMAE and the last for ESTOJO.
    ASSERT_EQ(c.Restricoes.size(), 6u);
    EXPECT_EQ(c.Restricoes.front().Item(), "ALBUMMAE");
    EXPECT_EQ(c.Restricoes.back().Item(), "ESTOJO");
    EXPECT_EQ(c.TiposEstojo.size(), 3u);
    EXPECT_EQ(c.OpcionaisEstojo.size(), 12u);
    EXPECT_EQ(c.OpcionaisNembrano.size(), 17u);
}

// Dropping the restrictions table makes the last loader fail; the error text must name the table.
TEST_F(BindingCatalog, ALoaderErrorCarriesTheDatabasesMessage)
{
    dbWrite([](DbTransaction &tx) { tx.exec("drop table ENC_OPCIONAIS_RESTRICOES"); });
    try {
        TCatalogoEncad::carregar(dm);
        FAIL() << "no error";
    } catch (const ELumivista &e) {
        EXPECT_TRUE(e.message().contains("ENC_OPCIONAIS_RESTRICOES")) << e.message().toStdString();
    }
}

TEST_F(BindingCatalog, AChainOfSingleChoiceGroupsFillsInOneStep)
{
    // A catalog in which every group after the size has exactly one option.
    LocalDatabase::loadScriptFile(QStringLiteral(LV_TEST_DATA_DIR "/binding_chain.sql"));
    TOpcoesEncad op(TCatalogoEncad::carregar(dm));
    Album a(op, ObjetoEncad::Album1, true);
    EXPECT_EQ(textsOf(a.tamanho), (QStringList{"20x20", "30x30"}));
    EXPECT_EQ(a.tamanho.itemIndex(), -1);
    // Nothing after the size is filled until a size is chosen.
    EXPECT_EQ(a.tipoCapa.count(), 0);

    // This single choice sets off the whole chain, since each filled list selects its only option
    // and so fills the next one.
    a.select(a.tamanho, "S1");

    // Every later list holds its one choice, selected and disabled; the second coating is
    // withdrawn by the chosen cover type.
    const std::vector<std::pair<ChoiceList *, QString>> esperado = {
        {&a.tipoCapa, "C1"},      {&a.revestimento, "R1"},   {&a.dorso, "1"},
        {&a.cantoneira, "1"},     {&a.tipoPapel, "2"},       {&a.corteLateral, "1"},
        {&a.laminacaoBloco, "1"}, {&a.laminacaoPers, "1"},   {&a.qtdeLaminas, "5"},
        {&a.relevo, "1"},         {&a.espuma, "1"},          {&a.cliche, "2"},
        {&a.revAlbumMae, "00"}};
    for (const auto &[lista, id] : esperado) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(idsOf(*lista), QStringList{id});
        EXPECT_EQ(lista->itemIndex(), 0);
        EXPECT_FALSE(lista->isEnabled());
    }
    // Every group but the engraving is recorded for the album; no mother album was ordered.
    const std::vector<std::pair<const char *, const char *>> grupos = {
        {"TAMANHO", "S1"},       {"TIPOCAPA", "C1"},        {"REVESTIMENTO", "R1"},
        {"DORSO", "1"},          {"CANTONEIRA", "1"},       {"TIPOPAPEL", "2"},
        {"CTLATERAL", "1"},      {"LAMINACAO_BLOCO", "1"},  {"LAMINACAO_PERS", "1"},
        {"QTDFOTOS", "5"},       {"RELEVO", "1"},           {"ESPUMA", "1"}};
    for (const auto &[grupo, id] : grupos)
        EXPECT_EQ(recorded(op, "ALBUM1", "CAPA", grupo), id) << grupo;
    // Twelve groups recorded for the album, plus one ALBUMMAE record of "0" made because
    // quantidadeMae is 0.
    EXPECT_EQ(recorded(op, "ALBUM1", "CAPA", "CLICHE"), "<none>");
    EXPECT_EQ(recorded(op, "ALBUMMAE", "ALBUMMAE", "ALBUMMAE"), "0");
    EXPECT_EQ(op.OpSelected().size(), grupos.size() + 1);
    // The engraving asks for a text; the cover type emptied the old one.
    EXPECT_TRUE(a.textoHabilitado);
    EXPECT_EQ(a.texto, "");
    // The chain changed the cover type once and the sheet count once, one notice each.
    EXPECT_EQ(a.tiposMudados, 1);
    EXPECT_EQ(a.qtdesMudadas, 1);

    // Choosing the other size runs the chain again: same choices, nothing recorded twice.
    a.select(a.tamanho, "S2");
    EXPECT_EQ(recorded(op, "ALBUM1", "CAPA", "TAMANHO"), "S2");
    EXPECT_EQ(op.OpSelected().size(), grupos.size() + 1);
    EXPECT_EQ(a.cliche.itemIndex(), 0);
}

TEST_F(BindingCatalog, TheEngravingTextGoesWithAnEngravingThatAsksForItInAlbumsAndBoxes)
{
    loadDemoCatalog();
    TOpcoesEncad op(TCatalogoEncad::carregar(dm));
    Album a(op, ObjetoEncad::Album2, false);
    a.select(a.tamanho, "01");
    a.select(a.tipoCapa, "3");
    for (auto [lista, id] : std::vector<std::pair<ChoiceList *, const char *>>{
             {&a.revestimento, "01"}, {&a.dorso, "1"}, {&a.cantoneira, "1"},
             {&a.tipoPapel, "2"}, {&a.corteLateral, "1"}, {&a.laminacaoBloco, "1"},
             {&a.laminacaoPers, "1"}, {&a.qtdeLaminas, "5"}, {&a.relevo, "1"},
             {&a.espuma, "1"}})
        a.select(*lista, id);
    // The engraving options as offered for this album, in catalog order.
    ASSERT_EQ(idsOf(a.cliche), (QStringList{"2", "3", "1"}));

    // Engraving 2 asks for a text, so choosing it keeps the text as typed.
    a.texto = "Ana & João";
    a.select(a.cliche, "2");
    EXPECT_TRUE(a.textoHabilitado);
    EXPECT_EQ(a.texto, "Ana & João");
    a.select(a.cliche, "1"); // no text asked: disabled and emptied
    EXPECT_FALSE(a.textoHabilitado);
    EXPECT_EQ(a.texto, "");
    a.texto = "x";
    // Changing the foam refills the engraving list, which clears its selection. With no engraving
    // chosen, the text is disabled and emptied.
    a.select(a.espuma, "2"); // refilling the engraving list clears its selection
    EXPECT_EQ(a.cliche.itemIndex(), -1);
    EXPECT_FALSE(a.textoHabilitado);
    EXPECT_EQ(a.texto, "");

    // The box records its engraving and keeps the text when it is disabled.
    ChoiceList tamanho, tipo, rev, alca, fecho, pe, lam, canto, cliche;
    bool habilitado = true;
    QString texto = "Família Souza";
    TAvisosCascata avisos;
    avisos.habilitarTextoGravacao = [&](bool h) { habilitado = h; };
    avisos.esvaziarTextoGravacao = [&] { texto.clear(); };
    TCascataEstojo box(op, {&tamanho, &tipo, &rev, &alca, &fecho, &pe, &lam, &canto, &cliche},
                       avisos);
    // The handlers hold `box` by reference and must not run after it is gone.
    for (ChoiceList *c : {&tamanho, &tipo, &rev, &alca, &fecho, &pe, &lam, &canto, &cliche})
        c->onChange = [&box, c](int) { box.mudou(*c); };
    op.fillTamanhos(tamanho);
    // Same lookup as Album::select: an unknown id gives index -1.
    auto select = [](ChoiceList &l, const char *id) { l.setItemIndex(int(idsOf(l).indexOf(id))); };
    select(tamanho, "02");
    select(tipo, "2"); // a new box type empties the engraving text
    EXPECT_EQ(texto, "");
    select(rev, "03"); // fabric box: the leather handle is withdrawn, "Sem Alça" taken at once
    EXPECT_EQ(idsOf(alca), QStringList{"1"});
    EXPECT_EQ(alca.itemIndex(), 0);
    EXPECT_FALSE(alca.isEnabled());
    EXPECT_EQ(idsOf(fecho), (QStringList{"2", "1"}));
    for (auto [l, id] : std::vector<std::pair<ChoiceList *, const char *>>{
             {&fecho, "1"}, {&pe, "1"}, {&lam, "1"}, {&canto, "2"}})
        select(*l, id);
    // The box-type change emptied the text, so it is set again before the engraving is tried.
    texto = "Família Souza";
    select(cliche, "2");
    EXPECT_TRUE(habilitado);
    EXPECT_EQ(texto, "Família Souza");
    select(cliche, "1"); // "Sem Gravação": nothing to engrave, the text goes
    EXPECT_FALSE(habilitado);
    EXPECT_EQ(texto, "");
    // The box's choices are recorded under object and item ESTOJO in the same record as the
    // album's.
    EXPECT_EQ(recorded(op, "ESTOJO", "ESTOJO", "CLICHE"), "1");
    EXPECT_EQ(recorded(op, "ESTOJO", "ESTOJO", "ALCA"), "1");
}

// The album's coating, the number of mother albums ordered, and the coating ids expected to be
// offered for them.
struct MaeCase
{
    const char *name;
    const char *revAlbum;
    int quantidade;
    QStringList esperado;
};

void PrintTo(const MaeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Inherits the temporary database and client from BindingCatalog.
class MotherAlbumCoating : public BindingCatalog, public ::testing::WithParamInterface<MaeCase>
{
};

TEST_P(MotherAlbumCoating, FollowsTheAlbumsCoatingAndTheMotherAlbumRestrictions)
{
    loadDemoCatalog();
    const MaeCase &c = GetParam();
    TOpcoesEncad op(TCatalogoEncad::carregar(dm));
    // Records a mother album first ("1" when any are ordered, "0" otherwise), and passes the count
    // to the fill as well.
    op.setOpSelected("ALBUMMAE", "ALBUMMAE", "ALBUMMAE", c.quantidade > 0 ? "1" : "0");
    ChoiceList lista;
    op.fillRevAlbumMae(c.revAlbum, lista, c.quantidade);
    EXPECT_EQ(idsOf(lista), c.esperado);
    // Exactly one offered coating is selected and its list disabled; with several, nothing is
    // selected and the list stays enabled.
    EXPECT_EQ(lista.itemIndex(), c.esperado.size() == 1 ? 0 : -1);
    EXPECT_EQ(lista.isEnabled(), c.esperado.size() > 1);
}

// Demo coatings by description: 02 Couro Marrom, 01 Couro Preto, 03 Linho Cru, 04 Seda Branca,
// 05 Veludo Vinho; silk and velvet are withdrawn for mother albums.
INSTANTIATE_TEST_SUITE_P(
    Casos, MotherAlbumCoating,
    ::testing::Values(MaeCase{"NoMotherAlbumGetsCoating00", "01", 0, {"00"}},
                      MaeCase{"NoMotherAlbumWhateverTheAlbumsCoating", "05", 0, {"00"}},
                      MaeCase{"AllowedAlbumCoatingIsTheMotherAlbums", "01", 2, {"01"}},
                      MaeCase{"WithdrawnAlbumCoatingOffersTheOthers", "04", 1, {"02", "01", "03"}},
                      MaeCase{"AlbumCoating00OffersEveryAllowedCoating", "00", 3,
                              {"02", "01", "03"}}),
    [](const ::testing::TestParamInfo<MaeCase> &info) { return info.param.name; });

TEST_F(BindingCatalog, ANewMotherAlbumCountRefillsItsCoatingList)
{
    loadDemoCatalog();
    TOpcoesEncad op(TCatalogoEncad::carregar(dm));
    int quantidade = 0;
    ChoiceList tamanho, tipoCapa, revestimento, dorso, resto, revAlbumMae;
    // Only the size, cover type, coating and mother-album lists are distinct. The nine other slots
    // share `resto`, which is never wired to the cascade.
    TListasAlbum l{&tamanho, &tipoCapa, &revestimento, &dorso, &resto, &resto, &resto, &resto, &resto,
                   &resto, &resto, &resto, &resto, &revAlbumMae};
    TAvisosCascata avisos;
    // Captured by reference, so maeMudou sees whatever count the test sets just before calling it.
    avisos.quantidadeMae = [&] { return quantidade; };
    TCascataAlbum cascata(op, ObjetoEncad::Album1, l, avisos);
    // The coating change is where the mother-album list gets refilled; the lists after it are left
    // out.
    for (ChoiceList *c : {&tamanho, &tipoCapa, &revestimento})
        c->onChange = [&cascata, c](int) { cascata.mudou(*c); };
    op.fillTamanhos(tamanho);
    auto select = [](ChoiceList &c, const char *id) { c.setItemIndex(int(idsOf(c).indexOf(id))); };

    // No coating chosen yet: a count changes nothing.
    quantidade = 2;
    cascata.maeMudou();
    EXPECT_EQ(revAlbumMae.count(), 0);
    EXPECT_EQ(recorded(op, "ALBUMMAE", "ALBUMMAE", "ALBUMMAE"), "<none>");

    select(tamanho, "02");
    select(tipoCapa, "3");
    quantidade = 0;
    // Each step either picks an album coating, whose change refills the mother list, or calls
    // maeMudou with a new count. Both are checked against the same record and offer.
    const struct
    {
        const char *coating; // chosen for the album; nullptr keeps it
        int count;
        const char *recorded;
        QStringList offered;
    } steps[] = {
        {"01", 0, "0", {"00"}},                  // no mother album
        {nullptr, 2, "1", {"01"}},               // two ordered afterwards: the album's coating
        {"04", 2, "1", {"02", "01", "03"}},      // silk is withdrawn for mother albums
        {nullptr, 0, "0", {"00"}},               // none again
        {nullptr, 1, "1", {"02", "01", "03"}},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.count);
        quantidade = st.count;
        if (st.coating)
            select(revestimento, st.coating);
        else
            cascata.maeMudou();
        EXPECT_EQ(recorded(op, "ALBUMMAE", "ALBUMMAE", "ALBUMMAE"), st.recorded);
        EXPECT_EQ(idsOf(revAlbumMae), st.offered);
    }
}

// contemId treats a list as whole items split by slash, semicolon or comma, ignoring blanks and
// case. "*" is matched only as an item. An empty list or an empty id never matches, and "10/20"
// does not contain "0".
TEST(BindingCatalogLists, CatalogListsHoldWholeItems)
{
    const struct
    {
        const char *lista, *id;
        bool contem;
    } cases[] = {
        {"/2/3/", "2", true},   {"/2/3/", "3", true},  {"/12/", "1", false}, {"/12/", "2", false},
        {"12", "1", false},     {"12", "12", true},     {"2;3", "3", true},   {"2; 3", "3", true},
        {"1,2", "2", true},     {"/AB/", "ab", true},   {"*", "*", true},     {"1;*", "*", true},
        {"", "1", false},       {"/2/", "", false},     {"10/20", "0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(contemId(QString::fromLatin1(c.lista), QString::fromLatin1(c.id)), c.contem)
            << c.lista << " / " << c.id;

    // The Nembrano Prime coatings: the box choice's id is a whole item of TIPO_ESTOJO_NBP.
    TCatalogoEncad cat;
    // Coating 01 is open to every box ("*"), 02 only to box 12, and 03 to boxes 1 and 2.
    cat.Revestimentos = {TRevestimento("01", "Todas", "", "", "*", 0),
                         TRevestimento("02", "Só a 12", "", "", "12", 0),
                         TRevestimento("03", "A 1 e a 2", "", "", "1;2", 0)};
    const TOpcoesEncad op(cat);
    const std::vector<std::pair<QString, QStringList>> casos = {
        {"1", {"01", "03"}}, {"2", {"01", "03"}}, {"12", {"01", "02"}}, {"3", {"01"}}};
    for (const auto &[box, esperado] : casos) {
        ChoiceList rev;
        op.fillRevEstojoNBPrime(rev, box);
        EXPECT_EQ(idsOf(rev), esperado) << box.toStdString();
    }
}

// Coating 00 is deleted after the catalog is loaded. The fill with no mother album still fails, so
// it reads coating 00 at fill time, and its error message is checked word for word.
TEST_F(BindingCatalog, MotherAlbumCoatingMissingFromTheCatalogRaisesTheCoatingReadersMessage)
{
    loadDemoCatalog();
    TOpcoesEncad op(TCatalogoEncad::carregar(dm));
    dbWrite([](DbTransaction &tx) { tx.exec("delete from ENC_REVESTIMENTO where ID_REV = '00'"); });
    ChoiceList lista;
    try {
        op.fillRevAlbumMae("01", lista, 0);
        FAIL() << "no error";
    } catch (const ELumivista &e) {
        EXPECT_EQ(e.message(), "Error ao carregar o revestimeno. Id inválido!");
    }
}

TEST_F(BindingCatalog, NembranoListsAndThePrimeCoatingsFollowTheirGroupClassAndBox)
{
    loadDemoCatalog();
    TOpcoesEncad op(TCatalogoEncad::carregar(dm));
    ChoiceList l;
    // Group COR of class "F": three colours, none selected, and the list left enabled.
    op.fillOpcionaisNembrano("COR", "F", l);
    EXPECT_EQ(textsOf(l), (QStringList{"Bege", "Branco", "Preto"}));
    EXPECT_EQ(l.itemIndex(), -1);
    EXPECT_TRUE(l.isEnabled());
    // A single option is selected at once and its list disabled.
    op.fillOpcionaisNembrano("NBPTAM", "P", l);
    EXPECT_EQ(textsOf(l), QStringList{"25x25"});
    EXPECT_EQ(l.itemIndex(), 0);
    EXPECT_FALSE(l.isEnabled());
    op.fillOpcionaisNembrano("NBTAM", "P", l); // Nembrano sizes are class "F"
    EXPECT_EQ(l.count(), 0);

    const std::vector<std::pair<QString, QStringList>> casos = {
        {"1", {"01"}},                   // only the coating offered for every box ("*")
        {"2", {"01", "03", "04"}},       // by description: Couro Preto, Linho Cru, Seda Branca
        {"3", {"02", "01", "04"}},
        {"", {}}};                       // no box chosen yet: nothing to choose
    for (const auto &[box, esperado] : casos) {
        ChoiceList rev;
        op.fillRevEstojoNBPrime(rev, box);
        EXPECT_EQ(idsOf(rev), esperado) << box.toStdString();
        // One offered coating is selected; an empty or longer list has nothing selected.
        EXPECT_EQ(rev.itemIndex(), esperado.size() == 1 ? 0 : -1);
    }
}

} // namespace
