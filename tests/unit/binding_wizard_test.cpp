// The binding form's rules without widgets: the kind list, the wizard's transitions, frame and
// page names, page size texts, the duplicate page check and copying files into the order folder.
#include "EncEtapas.h"
#include "LvError.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Follows "Avançar" from the configuration step to the summary, recording the steps shown.
std::vector<TEtapaEncad> caminho(TTipoEcadernacao tipo, bool apenasFicha)
{
    std::vector<TEtapaEncad> passos{etConfig};
    TEtapaEncad atual = etConfig;
    // The cap of ten stops a cycle in the transition table from looping forever; such a walk ends
    // with ten steps and then fails the comparison with the expected path.
    while (atual != etResumo && passos.size() < 10) {
        const auto a = transicaoAvancar(atual, tipo, apenasFicha);
        // A missing transition ends the walk early, so the recorded path stops at the last step
        // reached and the failure output shows where.
        if (!a)
            break;
        // Only the destination is followed here; the action and the side-step flags carried with
        // it are checked in ActionsAndSideStepsOfAvancar.
        atual = a->destino;
        passos.push_back(atual);
    }
    return passos;
}

// Follows "Voltar" from the summary back to the configuration step.
std::vector<TEtapaEncad> volta(TTipoEcadernacao tipo, bool apenasFicha)
{
    std::vector<TEtapaEncad> passos{etResumo};
    TEtapaEncad atual = etResumo;
    // Mirrors caminho from the other end, with the same cap of ten steps against a loop.
    while (atual != etConfig && passos.size() < 10) {
        const auto v = transicaoVoltar(atual, tipo, apenasFicha);
        if (!v)
            break;
        // transicaoVoltar yields the previous step itself rather than a struct with flags, so it
        // is dereferenced directly.
        atual = *v;
        passos.push_back(atual);
    }
    return passos;
}

// One wizard case: nome names the test instance and its printed form, tipo and apenasFicha are
// passed to both walks, and ida is the expected forward path from etConfig to etResumo.
struct Caminho
{
    const char *nome;
    TTipoEcadernacao tipo;
    bool apenasFicha;
    std::vector<TEtapaEncad> ida;
};

// gtest uses this overload to print a failing parameter, so a failure shows the case's name
// instead of raw bytes.
void PrintTo(const Caminho &c, std::ostream *os)
{
    *os << c.nome;
}

class WizardPath : public ::testing::TestWithParam<Caminho>
{
};

} // namespace

// Each kind's "Voltar" must retrace exactly the steps "Avançar" took, so the backward walk is
// compared with the forward path reversed.
TEST_P(WizardPath, AvancarWalksTheKindsStepsAndVoltarWalksThemBack)
{
    const Caminho &c = GetParam();
    EXPECT_EQ(caminho(c.tipo, c.apenasFicha), c.ida);
    // For traditional_sheet_only, {etConfig, etAlbum1, etEstojo, etResumo} becomes {etResumo,
    // etEstojo, etAlbum1, etConfig}, which volta must produce starting from etResumo.
    std::vector<TEtapaEncad> back(c.ida.rbegin(), c.ida.rend());
    EXPECT_EQ(volta(c.tipo, c.apenasFicha), back);
}

// The lambda names each instance after nome, so every nome must be unique and made only of
// letters, digits and underscores for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WizardPath,
    ::testing::Values(
        Caminho{"traditional", teTradicional, false,
                {etConfig, etAlbum1, etEstojo, etArquivos, etResumo}},
        Caminho{"traditional_sheet_only", teTradicional, true,
                {etConfig, etAlbum1, etEstojo, etResumo}},
        Caminho{"double", teDupla, false,
                {etConfig, etAlbum1, etAlbum2, etEstojo, etArquivos, etResumo}},
        Caminho{"double_sheet_only", teDupla, true,
                {etConfig, etAlbum1, etAlbum2, etEstojo, etResumo}},
        Caminho{"nembrano", teNembrano, false, {etConfig, etAlbumNB, etArquivos, etResumo}},
        Caminho{"nembrano_prime", teNembranoPrime, false,
                {etConfig, etAlbumNBPrime, etArquivos, etResumo}},
        // A box-only order never shows the files step, whatever the check box says.
        Caminho{"box_only", teOnlyEstojo, false, {etConfig, etEstojo, etResumo}},
        Caminho{"box_only_sheet_only", teOnlyEstojo, true, {etConfig, etEstojo, etResumo}},
        Caminho{"album_only", teOnlyAlbum, false, {etConfig, etAlbum1, etArquivos, etResumo}},
        // Album only with sheet only goes straight from the album to the summary.
        Caminho{"album_only_sheet_only", teOnlyAlbum, true, {etConfig, etAlbum1, etResumo}}),
    [](const auto &info) { return std::string(info.param.nome); });

TEST(WizardTransitions, ActionsAndSideStepsOfAvancar)
{
    // The files step builds the page list; leaving the files step composes.
    EXPECT_EQ(transicaoAvancar(etEstojo, teTradicional, false)->acao, TAvanco::acLaminas);
    // Nembrano has no box step, so the step that composes is the files step.
    EXPECT_EQ(transicaoAvancar(etArquivos, teNembrano, false)->acao, TAvanco::acCompor);
    // A box-only order has no files step, so leaving the box composes at once instead of building
    // pages.
    EXPECT_EQ(transicaoAvancar(etEstojo, teOnlyEstojo, false)->acao, TAvanco::acCompor);
    // The action belongs to the transition out of the album: with sheet only it composes, and
    // without it the next step is the files step, so it builds the page list.
    EXPECT_EQ(transicaoAvancar(etAlbum1, teOnlyAlbum, true)->acao, TAvanco::acCompor);
    EXPECT_EQ(transicaoAvancar(etAlbum1, teOnlyAlbum, false)->acao, TAvanco::acLaminas);

    // The double binding copies the first album into the second; the box takes the album size.
    const auto dupla = transicaoAvancar(etAlbum1, teDupla, false);
    // The first album is copied into the second only on the step from the first album to the
    // second; the box size is not fixed until the second album is done.
    EXPECT_TRUE(dupla->copiarAlbum2);
    EXPECT_FALSE(dupla->fixarTamanhoEstojo);
    // The box size is fixed on the step that lands on the box: from the second album in a double
    // binding and from the only album in a traditional one.
    EXPECT_TRUE(transicaoAvancar(etAlbum2, teDupla, false)->fixarTamanhoEstojo);
    EXPECT_TRUE(transicaoAvancar(etAlbum1, teTradicional, false)->fixarTamanhoEstojo);
    EXPECT_FALSE(transicaoAvancar(etAlbum1, teTradicional, false)->copiarAlbum2);
    // Box only: the size is chosen freely; Nembrano Prime: the fixed cover frame is made.
    EXPECT_TRUE(transicaoAvancar(etConfig, teOnlyEstojo, false)->habilitarTamanhoEstojo);
    // These set-up flags travel with the transition out of the configuration step, before the
    // first kind-specific step is shown.
    EXPECT_TRUE(transicaoAvancar(etConfig, teNembranoPrime, false)->prepararCapaPrime);

    // Steps a kind never shows have no transitions; the summary has no "Avançar".
    EXPECT_FALSE(transicaoAvancar(etAlbum2, teTradicional, false));
    // The result is tested as a boolean, so an absent transition must compare false; the walks
    // above use the same test to stop.
    EXPECT_FALSE(transicaoAvancar(etResumo, teDupla, false));
    EXPECT_FALSE(transicaoVoltar(etConfig, teDupla, false));
    // The files step is never shown for a box-only order, so it has no "Voltar" either, although
    // other kinds have one there.
    EXPECT_FALSE(transicaoVoltar(etArquivos, teOnlyEstojo, false));
}

TEST(WizardKinds, ListOrderDiffersFromTheEnumeration)
{
    // The list shows the kinds in this order, and each index below is a row of this list, not a
    // value of the enumeration.
    EXPECT_EQ(textosListaTipos(),
              QStringList({"Encadernação Tradicional", "Encadernação Dupla", "Nembrano",
                           "Nembrano Prime", "Somente estojo", "Somente Album"}));
    const TTipoEcadernacao esperado[] = {teTradicional, teDupla,      teNembrano,
                                         teNembranoPrime, teOnlyEstojo, teOnlyAlbum};
    // Each index is checked both ways, so tipoDaLista and indiceDaLista must stay inverses of each
    // other for all six rows.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tipoDaLista(i), esperado[i]) << i;
        EXPECT_EQ(indiceDaLista(esperado[i]), i);
    }
    // Indices outside 0..5 give no kind instead of a wrong one.
    EXPECT_FALSE(tipoDaLista(-1));
    EXPECT_FALSE(tipoDaLista(6));

    // Nembrano kinds: no sheet-only, no mother album; album only: count typed, no buttons.
    for (TTipoEcadernacao t : {teNembrano, teNembranoPrime}) {
        const TConfigTipo c = configDoTipo(t);
        // Nembrano kinds turn off sheet-only, the mother album and its buttons, yet still zero the
        // mother album's count.
        EXPECT_FALSE(c.apenasFicha || c.maeHabilitada || c.botoesMae);
        EXPECT_TRUE(c.zerarMae);
    }
    EXPECT_TRUE(configDoTipo(teNembrano).listasNembrano);
    EXPECT_TRUE(configDoTipo(teNembranoPrime).listasPrime);
    const TConfigTipo album = configDoTipo(teOnlyAlbum);
    // Album only keeps the mother album enabled but zeroed and without buttons, so its count is
    // typed in.
    EXPECT_TRUE(album.apenasFicha && album.maeHabilitada && album.zerarMae);
    EXPECT_FALSE(album.botoesMae);
    const TConfigTipo caixa = configDoTipo(teOnlyEstojo);
    EXPECT_TRUE(caixa.apenasFicha);
    EXPECT_FALSE(caixa.maeHabilitada || caixa.botoesMae);
    // The double binding is checked here; it keeps every option and leaves the mother album's
    // count as it was.
    const TConfigTipo trad = configDoTipo(teDupla);
    EXPECT_TRUE(trad.apenasFicha && trad.maeHabilitada && trad.botoesMae);
    EXPECT_FALSE(trad.zerarMae);
}

TEST(WizardFrames, PersonalisationFramesAreLabelledAndNamedByRow)
{
    struct Caso
    {
        TLinhaPers linha;
        int n;
        // rotulo is the frame's caption, pasta the folder it saves to and nome the file name
        // without extension, which also labels failures.
        const char *rotulo, *pasta, *nome;
    } casos[] = {
        {lpCapaAlbum1, 1, "Capa", "Pers_Capa", "Pers_Capa_1"},
        {lpCapaAlbum1, 2, "Contra Capa", "Pers_Capa", "Pers_Capa_2"},
        {lpCapaAlbum1, 3, "Arq3", "Pers_Capa", "Pers_Capa_3"},
        {lpCapaAlbum2, 2, "Contra Capa", "Pers_Capa2", "Pers_Capa2_2"},
        {lpEstojo, 1, "Pers. Estojo", "Pers_Etojo", "Pers_Etojo_1"},
        {lpEstojo, 2, "Arq2", "Pers_Etojo", "Pers_Etojo_2"},
        {lpCapaNembrano, 1, "Pers. Capa", "Pers_Capa", "PersCapa"},
        {lpCapaNembrano, 2, "Arq2", "Pers_Capa", "Pers2"},
        {lpEstojoNembrano, 1, "Pers. Estojo", "Pers_Estojo", "PersEstojo"},
        {lpEstojoNembranoPrime, 3, "Arq3", "Pers_Estojo", "Pers3"},
        {lpCapaNembranoPrime, 1, "Pers. Capa", "Pers_Capa", "PersCapa"},
    };
    // Numbers past the named frames fall back to "Arq" plus the number: lpCapaAlbum1 with 3 gives
    // "Arq3". Nembrano rows drop the underscore and the folder prefix: PersCapa for 1, Pers2 for
    // 2.
    for (const Caso &c : casos) {
        const TQuadroPers q = quadroPers(c.linha, c.n);
        EXPECT_EQ(q.rotulo, c.rotulo) << c.nome;
        EXPECT_EQ(q.folderSave, c.pasta) << c.nome;
        EXPECT_EQ(q.nomeSave, c.nome);
        // seq must equal the number asked for, whatever the label.
        EXPECT_EQ(q.seq, c.n);
    }
}

TEST(WizardFrames, PagesAreNumberedInThreeDigitsPerAlbum)
{
    // The second measure is the width; the test checks it is copied into every planned page
    // unchanged.
    const TMedidasLamina m{254, 406, 300, 5};
    const auto alb1 = planoLaminas(1, 12, m, false);
    ASSERT_EQ(alb1.size(), 12u);
    // Index 6 is the seventh page, so its name and caption carry 7, padded to three digits in the
    // name only.
    EXPECT_EQ(alb1[6].nomeSave, "Alb_Lam_007");
    EXPECT_EQ(alb1[6].rotulo, "Lamina 7");
    EXPECT_EQ(alb1[6].folderSave, "Album");
    EXPECT_EQ(alb1[6].seq, 7);
    EXPECT_EQ(alb1[6].medidas.largura, 406);
    const auto alb2 = planoLaminas(2, 12, m, false);
    // The second album gets its own prefix and folder, and its pages count from 1 again, so page
    // 12 is index 11.
    EXPECT_EQ(alb2[11].nomeSave, "Alb2_Lam_012");
    EXPECT_EQ(alb2[11].folderSave, "Album2");
    EXPECT_EQ(alb2[11].nrAlbum, 2);
    // With the last argument true the album prefix is dropped: "Lam_001".
    EXPECT_EQ(planoLaminas(1, 1, m, true)[0].nomeSave, "Lam_001");
    // Zero pages give an empty plan rather than one page.
    EXPECT_TRUE(planoLaminas(1, 0, m, true).empty());
    EXPECT_EQ(numeroLamina(100), "100");
    // Only the last three characters are kept, so 1234 gives "234", the same text as page 234.
    EXPECT_EQ(numeroLamina(1234), "234"); // the last three characters
}

TEST(WizardFrames, PageSizeTextUsesCentimetresWithADecimalComma)
{
    // Each size is in millimetres times ten: 254 becomes 25,40 cm; it shows two decimals with a
    // comma and the dpi as typed.
    EXPECT_EQ(textoTamanhoLamina(254, 406, 300), "25,40 X 40,60 cm - 300 dpi");
    EXPECT_EQ(textoTamanhoLamina(200, 400, 150), "20,00 X 40,00 cm - 150 dpi");
    // Thousands take a dot, so 12345 gives "1.234,50"; 7 gives "0,70" and a dpi of 0 is shown as
    // is.
    EXPECT_EQ(textoTamanhoLamina(12345, 7, 0), "1.234,50 X 0,70 cm - 0 dpi");
}

TEST(WizardFrames, DuplicatePageNamesTheLaterPageFirst)
{
    std::vector<TArquivoPagina> p{{"Lamina 1", "/f/a.jpg"},
                                  {"Lamina 2", "/f/b.jpg"},
                                  {"Lamina 3", "/f/c.jpg"},
                                  {"Lamina 4", "/f/b.jpg"}};
    // The message names the later page first and the earlier page it repeats second: Lamina 4
    // repeats Lamina 2.
    EXPECT_EQ(mensagemArquivoRepetido(p),
              QString("O arquivo da Lamina 4 é o mesmo da Lamina 2. Caso seja necessário enviar "
                      "o mesmo arquivo, faça uma cópia alterando o nome."));
    p[3].arquivo = "/f/B.jpg"; // paths compare case-sensitively
    EXPECT_FALSE(mensagemArquivoRepetido(p));
    p.push_back({"Lamina 5", "/f/a.jpg"});
    p.push_back({"Lamina 6", "/f/c.jpg"});
    // With several repeats the first reported is the one whose later page comes first in the list:
    // Lamina 5 repeats Lamina 1 before Lamina 6 repeats Lamina 3.
    EXPECT_TRUE(mensagemArquivoRepetido(p)->startsWith("O arquivo da Lamina 5 é o mesmo da Lamina 1."));

    // Two albums in one list (a double binding): each page is named with its album, whose pages
    // are numbered from 1 again.
    const std::vector<TArquivoPagina> dupla{{"Lamina 1", "/f/a.jpg", 1, 1},
                                            {"Lamina 2", "/f/b.jpg", 1, 2},
                                            {"Lamina 1", "/f/c.jpg", 2, 1},
                                            {"Lamina 2", "/f/b.jpg", 2, 2}};
    // When pages carry album numbers the wording names album and page, since both albums have a
    // "Lamina 2".
    EXPECT_EQ(mensagemArquivoRepetido(dupla),
              QString("O arquivo do Álbum 2, Lâmina 2 é o mesmo do Álbum 1, Lâmina 2. Caso seja "
                      "necessário enviar o mesmo arquivo, faça uma cópia alterando o nome."));
}

TEST(WizardFiles, CopyKeepsTheExtensionCaseAndReplacesAnOldCopy)
{
    TempProgramFolder dir;
    // The source name has a space and an upper-case extension, to show the saved name ignores the
    // first and keeps the second.
    const QString src = dir.write("fotos/Casamento 01.JPG", QByteArray("novo"));
    // The order folder ends with a slash, and the frame's folder name is appended to it directly.
    const QString pasta = dir.path() + "temp/05032024143015/";
    // An older copy under the same name, holding "velho", must be replaced rather than kept or
    // renamed.
    dir.write("temp/05032024143015/Pers_Capa/Pers_Capa_2.JPG", QByteArray("velho"));

    // Only the saved file name is returned: the frame's name plus the source's extension in its
    // own case.
    EXPECT_EQ(copiarArquivoEncad(pasta, "Pers_Capa", "Pers_Capa_2", src), "Pers_Capa_2.JPG");
    EXPECT_EQ(dir.read("temp/05032024143015/Pers_Capa/Pers_Capa_2.JPG"), QByteArray("novo"));
    // ".jpeg" is kept as written, and the Album folder, which did not exist yet, is made for the
    // copy.
    EXPECT_EQ(copiarArquivoEncad(pasta, "Album", "Alb_Lam_001", dir.write("p.jpeg", "x")),
              "Alb_Lam_001.jpeg");
    EXPECT_TRUE(QFileInfo::exists(pasta + "Album/Alb_Lam_001.jpeg"));
    // No ".part" file is left beside the finished copy.
    EXPECT_FALSE(QFileInfo::exists(pasta + "Album/Alb_Lam_001.jpeg.part"));
}

TEST(WizardFiles, CopyOfAVanishedFileRaisesAndLeavesNothing)
{
    TempProgramFolder dir;
    const QString pasta = dir.path() + "temp/1/";
    try {
        // The source path names a file that was never written.
        copiarArquivoEncad(pasta, "Album", "Alb_Lam_001", dir.path() + "sumiu.jpg");
        FAIL() << "no error";
    } catch (const ELumivista &e) {
        // The error's message must name the missing file so the user can tell which one is gone.
        EXPECT_TRUE(e.message().contains("sumiu.jpg")) << e.message().toStdString();
    }
    // The Album folder holds no files afterwards; QDir also lists nothing if the folder was never
    // made.
    EXPECT_TRUE(QDir(pasta + "Album").entryList(QDir::Files).isEmpty());
}

TEST(WizardFiles, FilesPickedTogetherGoInNameOrderNumbersByValue)
{
    const struct
    {
        QStringList escolhidos;
        QStringList ordem;
    } casos[] = {
        {{"/f/IMG_10.jpg", "/f/IMG_2.jpg", "/f/IMG_1.jpg"}, {"/f/IMG_1.jpg", "/f/IMG_2.jpg", "/f/IMG_10.jpg"}},
        {{"/f/IMG_10.jpg", "/f/IMG_002.jpg"}, {"/f/IMG_002.jpg", "/f/IMG_10.jpg"}},
        {{"/f/b.jpg", "/f/A.jpg", "/f/a2.jpg"}, {"/f/A.jpg", "/f/a2.jpg", "/f/b.jpg"}},
        {{"/f/festa 1 (10).jpg", "/f/festa 1 (9).jpg", "/f/festa 10 (1).jpg"},
         {"/f/festa 1 (9).jpg", "/f/festa 1 (10).jpg", "/f/festa 10 (1).jpg"}},
        // by the file's name, whatever its folder
        {{"/z/p1.jpg", "/a/p2.jpg"}, {"/z/p1.jpg", "/a/p2.jpg"}},
    };
    // Files are sorted by name with runs of digits compared by value: IMG_1, IMG_2, IMG_10;
    // IMG_002 before IMG_10 since 2 < 10; "festa 1 (9)" before "festa 1 (10)" before "festa 10
    // (1)"; A.jpg before a2.jpg before b.jpg; and /z/p1 before /a/p2 because the folder is
    // ignored.
    for (const auto &c : casos)
        EXPECT_EQ(ordenarPorNome(c.escolhidos), c.ordem) << c.escolhidos.join(' ').toStdString();
}

TEST(WizardFiles, OneNoticeSaysWhatWasRefusedAndWhatFoundNoEmptyPage)
{
    TLoteLaminas tudoCoube;
    tudoCoube.colocados = 3;
    // When every file found a page and none was refused, there is no notice at all.
    EXPECT_EQ(avisoLoteLaminas(tudoCoube), QString());

    TLoteLaminas lote;
    lote.colocados = 2;
    lote.recusados = {{"/f/IMG_3.jpg", "A imagem está danificada."}, {"/f/IMG_4.jpg", "Grande demais."}};
    lote.semLamina = {"/f/IMG_11.jpg", "/f/IMG_12.jpg"};
    // The total in "2 de 6" counts the placed, the refused and the unused files: 2 + 2 + 2.
    // Refused and unused files are listed by name without their folder.
    EXPECT_EQ(avisoLoteLaminas(lote),
              QString("Arquivos colocados nas lâminas vazias, em ordem de nome: 2 de 6.\n\n"
                      "Arquivos recusados:\n"
                      "IMG_3.jpg: A imagem está danificada.\n"
                      "IMG_4.jpg: Grande demais.\n\n"
                      "Foram escolhidos mais arquivos do que lâminas vazias; estes não foram usados:\n"
                      "IMG_11.jpg\n"
                      "IMG_12.jpg"));

    TLoteLaminas cheio;
    cheio.semLamina = {"/f/a.jpg"};
    // With nothing placed and only files left over, the notice says every page already has an
    // image and gives no counts.
    EXPECT_EQ(avisoLoteLaminas(cheio),
              QString("Todas as lâminas já têm imagem: nenhum arquivo foi usado. Para trocar a "
                      "imagem de uma lâmina, clique nela."));
}
