// The binding form when the customer changes their mind after composing: a new size or a new
// mother-album count after the pages, "Apenas Ficha Envio" checked late, the first album of a
// double binding changed again, a storing error, and what each leaves (or does not leave) in
// temp/. On the offscreen platform, against the demo catalog in a real local database.
#include "BindingFormSupport.h"
#include "Database.h"
#include "NewOrderNotice.h"
#include "uTabControl.h"
#include "uTools.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QSpinBox>
#include <QTest>

namespace {

const QString kTrocarTamanho = QStringLiteral(
    "As lâminas já escolhidas foram conferidas para o tamanho anterior e serão descartadas. Deseja "
    "trocar o tamanho?");
const QString kSubstituirAlbum2 =
    QStringLiteral("As opções do Álbum 2 foram alteradas. Deseja substituí-las pelas opções do Álbum 1?");

class BindingFormChanges : public BindingFormFixture
{
protected:
    // Every file under temp/, relative to it.
    QStringList temp() const
    {
        QStringList out;
        QDirIterator it(db.file(QStringLiteral("temp")), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(db.file(QStringLiteral("temp"))).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // An album-only binding of five pages up to its files step, pages given.
    void somenteAlbum(const QString &tamanho)
    {
        escolherTexto(form->cbTipo(), "Somente Album");
        form->avancarEtapa();
        escolherAlbum(form->album1(), tamanho, "Capa em Tecido");
        escolherTexto(form->album1().qtdeLaminas, "05 Lâminas");
        form->avancarEtapa();
        ASSERT_EQ(form->etapa(), etArquivos);
        preencherLaminas();
    }
    // A Nembrano album of ten pages up to its files step, pages given.
    void nembrano(const QString &tamanho)
    {
        escolherTexto(form->cbTipo(), "Nembrano");
        form->avancarEtapa();
        auto &N = form->nembrano();
        escolherTexto(N.tamanho, tamanho);
        escolherTexto(N.capa, "Capa Lisa");
        escolherTexto(N.estojo, "Sem Estojo");
        escolherTexto(N.qtde, "10 Lâminas");
        escolherPrimeiros({N.cor});
        form->avancarEtapa();
        ASSERT_EQ(form->etapa(), etArquivos);
        preencherLaminas();
    }
    // A box-only binding up to its summary.
    void somenteEstojo()
    {
        escolherTexto(form->cbTipo(), "Somente estojo");
        form->avancarEtapa();
        escolherTexto(form->estojo().tamanho, "20x30");
        escolherEstojo("Estojo em Tecido");
        form->avancarEtapa();
        ASSERT_EQ(form->etapa(), etResumo) << mensagens.join('\n').toStdString();
    }
    static int comImagem(const std::vector<TframeLaminas *> &l)
    {
        return int(std::count_if(l.begin(), l.end(), [](auto *f) { return f->temImagem(); }));
    }
};

} // namespace

TEST_F(BindingFormChanges, ASizeChangeAfterThePagesAsksThenBuildsThePagesForTheNewSize)
{
    struct Caso
    {
        const char *tipo;
        const char *de, *para;
        const char *medidaDe, *medidaPara;
    };
    const Caso casos[] = {
        {"Nembrano", "20x20", "30x30", "20,00 X 40,00 cm - 10 dpi", "30,00 X 60,00 cm - 10 dpi"},
        {"Somente Album", "20x30", "30x30", "20,30 X 61,00 cm - 10 dpi", "30,50 X 61,00 cm - 10 dpi"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tipo);
        form = std::make_unique<TfrmEncadernacao>(dm);
        const bool nb = QLatin1String(c.tipo) == QLatin1String("Nembrano");
        if (nb)
            nembrano(c.de);
        else
            somenteAlbum(c.de);
        QComboBox *tamanho = nb ? form->nembrano().tamanho : form->album1().tamanho;
        const auto &laminas = form->listaLaminas()->laminas();
        const size_t paginas = laminas.size();
        ASSERT_EQ(laminas[0]->lblTamanho()->text(), c.medidaDe);
        form->voltarEtapa();

        // "Não": the size the pages were checked for comes back, with every choice after it.
        {
            ModalAnswerer resposta(QMessageBox::No);
            escolherTexto(tamanho, c.para);
            EXPECT_EQ(resposta.texts(), QStringList{kTrocarTamanho});
        }
        EXPECT_EQ(tamanho->currentText(), c.de);
        EXPECT_EQ(laminas.size(), paginas);
        EXPECT_EQ(comImagem(laminas), int(paginas));
        if (!nb)
            EXPECT_EQ(form->album1().tipoCapa->currentText(), "Capa em Tecido");

        // "Sim": the pages go, and come back measured for the new size.
        {
            ModalAnswerer resposta(QMessageBox::Yes);
            escolherTexto(tamanho, c.para);
            EXPECT_EQ(resposta.texts(), QStringList{kTrocarTamanho});
        }
        EXPECT_TRUE(form->listaLaminas()->laminas().empty());
        if (!nb) {
            escolherAlbum(form->album1(), c.para, "Capa em Tecido");
            escolherTexto(form->album1().qtdeLaminas, "05 Lâminas");
        }
        form->avancarEtapa();
        ASSERT_EQ(form->etapa(), etArquivos);
        ASSERT_FALSE(form->listaLaminas()->laminas().empty());
        for (TframeLaminas *l : form->listaLaminas()->laminas())
            EXPECT_EQ(l->lblTamanho()->text(), c.medidaPara);

        // Pages built but none given: a new size rebuilds them without asking.
        form->voltarEtapa();
        ModalAnswerer nenhuma;
        escolherTexto(tamanho, c.de);
        EXPECT_TRUE(nenhuma.texts().isEmpty());
        EXPECT_TRUE(form->listaLaminas()->laminas().empty());
    }
}

TEST_F(BindingFormChanges, TheMotherAlbumCountRefillsTheMotherAlbumsCoating)
{
    escolherTexto(form->cbTipo(), "Encadernação Tradicional");
    form->avancarEtapa();
    auto &A = form->album1();
    const auto revMae = [&] {
        const auto *r = form->lista(A.revAlbumMae)->selected<TRevestimento>();
        return r ? r->IdRev() : QStringLiteral("<nenhum>");
    };
    escolherTexto(A.tamanho, "25x25");
    escolherTexto(A.tipoCapa, "Capa em Tecido");
    escolherTexto(A.revestimento, "Couro Preto");
    ASSERT_EQ(revMae(), "00");

    // Back on the configuration step, two mother albums are ordered.
    form->voltarEtapa();
    form->btnMaeAdd()->click();
    form->btnMaeAdd()->click();
    ASSERT_EQ(form->spnMae()->value(), 2);
    EXPECT_EQ(revMae(), "01");
    QString mae;
    for (const auto &s : form->opcoes().OpSelected())
        if (s.Objeto() == "ALBUMMAE")
            mae = s.IdOpcional();
    EXPECT_EQ(mae, "1");
    form->spnMae()->setValue(0);
    EXPECT_EQ(revMae(), "00");
}

TEST_F(BindingFormChanges, SheetOnlyCheckedAfterThePagesSendsNoPages)
{
    somenteAlbum("25x25");
    form->voltarEtapa();
    form->voltarEtapa();
    ASSERT_EQ(form->etapa(), etConfig);
    form->chkApenasFicha()->setChecked(true);
    form->avancarEtapa();
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etResumo) << mensagens.join('\n').toStdString();
    const auto *encad = static_cast<TEncadernacaoAlbum *>(form->encadAtual());
    EXPECT_EQ(encad->Ficha(), "T");
    EXPECT_TRUE(encad->Album()->Laminas().empty());
    EXPECT_FALSE(QFileInfo::exists(encad->PathArquivos() + "Album"));
}

TEST_F(BindingFormChanges, ADoubleBindingNamesTheAlbumOfADuplicateAndAsksBeforeReplacingAlbum2)
{
    escolherTexto(form->cbTipo(), "Encadernação Dupla");
    form->avancarEtapa();
    escolherAlbum(form->album1(), "20x30", "Capa em Tecido");
    escolherTexto(form->album1().qtdeLaminas, "05 Lâminas");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etAlbum2);
    // The customer's own second album: ten pages.
    escolherTexto(form->album2().qtdeLaminas, "10 Lâminas");
    escolherPrimeiros(form->album2().combos());
    if (form->album2().textoGravacao->isEnabled())
        form->album2().textoGravacao->setText("Ana");

    // Back to the first album and on again: asked; "Não" keeps the second album as it was made.
    form->voltarEtapa();
    {
        ModalAnswerer resposta(QMessageBox::No);
        form->avancarEtapa();
        EXPECT_EQ(resposta.texts(), QStringList{kSubstituirAlbum2});
    }
    ASSERT_EQ(form->etapa(), etAlbum2);
    EXPECT_EQ(form->album2().qtdeLaminas->currentText(), "10 Lâminas");
    EXPECT_EQ(form->album2().tamanho->currentText(), "20x30");

    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etEstojo);
    escolherEstojo("Estojo em Tecido");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etArquivos);
    preencherLaminas();
    const auto &laminas = form->listaLaminas()->laminas();
    ASSERT_EQ(laminas.size(), 15u);
    laminas[6]->tomarArquivo(laminas[1]->Arquivo); // album 2's page 2 is album 1's page 2
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etArquivos);
    EXPECT_EQ(mensagens, QStringList{"O arquivo do Álbum 2, Lâmina 2 é o mesmo do Álbum 1, Lâmina 2. Caso "
                                     "seja necessário enviar o mesmo arquivo, faça uma cópia alterando o nome."});

    // "Sim" copies the first album again.
    form->voltarEtapa();
    form->voltarEtapa();
    form->voltarEtapa();
    ASSERT_EQ(form->etapa(), etAlbum1);
    {
        ModalAnswerer resposta(QMessageBox::Yes);
        form->avancarEtapa();
        EXPECT_EQ(resposta.texts(), QStringList{kSubstituirAlbum2});
    }
    EXPECT_EQ(form->album2().qtdeLaminas->currentText(), "05 Lâminas");
    // Unchanged since that copy: on again without a question.
    form->voltarEtapa();
    ModalAnswerer nenhuma;
    form->avancarEtapa();
    EXPECT_TRUE(nenhuma.texts().isEmpty());
}

TEST_F(BindingFormChanges, AStoringErrorKeepsTheTabAndTheComposedBindingForAnotherTry)
{
    // The database refuses new orders while BLOQUEIO holds a row: a storing error that passes.
    LocalDatabase::loadScript(QStringLiteral("CREATE TABLE BLOQUEIO (ID INTEGER);\n"
                                             "CREATE EXCEPTION E_BLOQUEIO 'Banco de dados ocupado.';\n"));
    LocalDatabase::loadScript(QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE TRIGGER T_BLOQUEIO FOR PEDIDOS BEFORE INSERT AS BEGIN "
        "IF (EXISTS(SELECT 1 FROM BLOQUEIO)) THEN EXCEPTION E_BLOQUEIO; END^\n"
        "SET TERM ; ^\n"));
    LocalDatabase::loadScript(QStringLiteral("INSERT INTO BLOQUEIO VALUES (1);\n"));
    QWidget strip, pages;
    TMyTabControl tabs(&strip, &pages);
    const QString tag = tabs.AddTab(QStringLiteral("Encadernação"), QStringLiteral("book"))->tag();
    form = std::make_unique<TfrmEncadernacao>(dm, tag, &tabs);
    int avisos = 0;
    setNewOrderHandler([&] { ++avisos; });
    somenteEstojo();
    const TEncadernacao *composta = form->encadAtual();
    const QString pasta = composta->PathArquivos();

    form->chkConfirmo()->setChecked(true);
    form->btnEnviar()->click();
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].contains("Banco de dados ocupado.")) << mensagens[0].toStdString();
    EXPECT_FALSE(tabs.tab(tabs.getIndexByTag(tag))->CloseNow());
    EXPECT_EQ(form->etapa(), etResumo);
    EXPECT_EQ(form->encadAtual(), composta);
    EXPECT_EQ(composta->ID(), -1);
    EXPECT_TRUE(QFileInfo::exists(pasta));
    EXPECT_FALSE(form->chkConfirmo()->isChecked()); // confirmed again before the next try
    EXPECT_EQ(avisos, 0);

    dbWrite([](DbTransaction &tx) { tx.exec(QStringLiteral("DELETE FROM BLOQUEIO")); });
    mensagens.clear();
    form->chkConfirmo()->setChecked(true);
    form->btnEnviar()->click();
    setNewOrderHandler({});
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join('\n').toStdString();
    EXPECT_GT(form->idPedidoGravado(), 0);
    EXPECT_EQ(avisos, 1);
    EXPECT_TRUE(tabs.tab(tabs.getIndexByTag(tag))->CloseNow());
    const TPedidoEncad lido(form->idPedidoGravado());
    EXPECT_EQ(lido.PathArq(), pasta);
    form.reset(); // the stored order keeps its folder
    EXPECT_TRUE(QFileInfo::exists(pasta));
}

TEST_F(BindingFormChanges, NothingComposedAndGivenUpStaysInTemp)
{
    somenteEstojo();
    const QString primeira = form->encadAtual()->PathArquivos();
    ASSERT_TRUE(QFileInfo::exists(primeira));

    // Composed again a second later: the first pass's folder goes, the new one is its own.
    clock->advance(1000);
    form->voltarEtapa();
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etResumo);
    const QString segunda = form->encadAtual()->PathArquivos();
    EXPECT_NE(segunda, primeira);
    EXPECT_FALSE(QFileInfo::exists(primeira));
    EXPECT_TRUE(QFileInfo::exists(segunda));

    // A compose that fails (a personalisation picture gone) leaves nothing.
    form->voltarEtapa();
    escolherEstojo("Estojo Fotográfico");
    preencher(form->estojo().pers, "estojo");
    QFile::remove(form->estojo().pers->quadros()[0]->Arquivo);
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etEstojo);
    EXPECT_EQ(mensagens.size(), 1);
    EXPECT_EQ(temp(), QStringList{});

    // Composed, then the tab closed without "Enviar": the folder goes with the form.
    preencher(form->estojo().pers, "estojo");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etResumo);
    EXPECT_FALSE(temp().isEmpty());
    form.reset();
    EXPECT_EQ(temp(), QStringList{});
}

TEST_F(BindingFormChanges, APhoneWrittenWithSeparatorsStaysWhole)
{
    const struct
    {
        const char *digitado, *guardado;
    } casos[] = {{"11 99999-0000", "11 99999-0000"},
                 {"(11) 99999-0000", "(11) 99999-0000"},
                 {"+55 11 9999", "+55 11 9999"},
                 {"119876543210123", "11987654321"},
                 {"11 99999-00001", "11 99999-0000"}};
    for (const auto &c : casos) {
        form->edtFone()->clear();
        QTest::keyClicks(form->edtFone(), QString::fromUtf8(c.digitado));
        EXPECT_EQ(form->edtFone()->text(), QString::fromUtf8(c.guardado)) << c.digitado;
    }
}
