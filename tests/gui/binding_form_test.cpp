// The binding order form on the offscreen platform, against the demo catalog in a real local
// database: the configuration step, the checks of "Avançar" and their highlights, the cascades
// wired to the lists, the kinds' paths, the page list, the duplicate check, the page check window
// and composing into the order folder.
#include "BindingFormSupport.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"
#include "LvError.h"
#include "NewOrderNotice.h"
#include "uViewFileCrop.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

TEST_F(BindingFormFixture, ConfigurationStepFollowsTheKind)
{
    EXPECT_EQ(form->etapa(), etConfig);
    EXPECT_EQ(form->tituloEtapaAtual(), "Opções da Encadernação");
    EXPECT_EQ(form->cbTipo()->count(), 6);
    EXPECT_EQ(form->memoNotaMae()->toPlainText().split('\n').size(), 10);

    // No kind: "Avançar" only lights the kind list, no message.
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etConfig);
    EXPECT_TRUE(destacado(form->cbTipo()));
    EXPECT_TRUE(mensagens.isEmpty());

    form->spnMae()->setValue(3);
    form->chkApenasFicha()->setChecked(true);
    escolherTexto(form->cbTipo(), "Nembrano");
    EXPECT_EQ(form->tpEncadernacao(), teNembrano);
    EXPECT_FALSE(form->chkApenasFicha()->isChecked());
    EXPECT_FALSE(form->chkApenasFicha()->isEnabled());
    EXPECT_EQ(form->spnMae()->value(), 0);
    EXPECT_FALSE(form->spnMae()->isEnabled());
    EXPECT_GT(form->nembrano().tamanho->count(), 0); // the Nembrano lists are filled

    escolherTexto(form->cbTipo(), "Encadernação Tradicional");
    EXPECT_TRUE(form->chkApenasFicha()->isEnabled());
    EXPECT_TRUE(form->btnMaeAdd()->isEnabled());
    for (int i = 0; i < 7; ++i)
        form->btnMaeAdd()->click();
    EXPECT_EQ(form->spnMae()->value(), 5);
    escolherTexto(form->cbTipo(), "Somente Album");
    EXPECT_EQ(form->spnMae()->value(), 0);
    EXPECT_TRUE(form->spnMae()->isEnabled()); // typed, without buttons
    EXPECT_FALSE(form->btnMaeAdd()->isEnabled());

    form->edtNome()->setText(QString(60, 'a'));
    EXPECT_EQ(form->edtNome()->text().size(), 50);
    form->edtFone()->setText("119876543210123");
    EXPECT_EQ(form->edtFone()->text(), "11987654321");
    form->memoObs()->setPlainText(QString(200, 'o'));
    EXPECT_EQ(form->memoObs()->toPlainText().size(), 162);

    form->avancarEtapa();
    EXPECT_FALSE(destacado(form->cbTipo()));
    EXPECT_EQ(form->etapa(), etAlbum1);
}

TEST_F(BindingFormFixture, AlbumChecksLightEveryMissingChoiceTheEngravingTextAndTheCoverFrames)
{
    escolherTexto(form->cbTipo(), "Encadernação Tradicional");
    form->avancarEtapa();
    auto &A = form->album1();
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etAlbum1);
    for (QComboBox *c : A.combos())
        EXPECT_TRUE(destacado(c));
    EXPECT_TRUE(destacado(A.revAlbumMae));
    // The glow is explained, and goes from each control as soon as it is filled in.
    EXPECT_TRUE(form->lblFaltando()->isVisibleTo(form.get()));
    EXPECT_EQ(form->lblFaltando()->text(), "Preencha os campos destacados em vermelho.");

    escolherTexto(A.tamanho, "25x25");
    EXPECT_FALSE(destacado(A.tamanho));
    EXPECT_TRUE(destacado(A.tipoCapa));
    escolherTexto(A.tipoCapa, "Capa Fotográfica");
    EXPECT_FALSE(destacado(A.tipoCapa));
    ASSERT_EQ(A.pers->quadros().size(), 2u);
    EXPECT_EQ(A.pers->quadros()[1]->lblFinalidade()->text(), "Contra Capa");
    escolherPrimeiros(A.combos());
    escolherTexto(A.cliche, "Gravação Dourada");
    escolherPrimeiros({A.revAlbumMae});
    EXPECT_TRUE(A.textoGravacao->isEnabled());
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etAlbum1);
    for (QComboBox *c : A.combos())
        EXPECT_FALSE(destacado(c)) << c->currentText().toStdString();
    EXPECT_TRUE(destacado(A.textoGravacao));
    EXPECT_TRUE(destacado(A.pers->quadros()[0]));
    EXPECT_TRUE(mensagens.isEmpty());
    A.textoGravacao->setText(QStringLiteral("Ana e Rui"));
    EXPECT_FALSE(destacado(A.textoGravacao));
    A.textoGravacao->clear();

    // The engraving text is capped; the mother album coating is "00" without mother albums.
    A.textoGravacao->setText(QString(250, 'x'));
    EXPECT_EQ(A.textoGravacao->text().size(), 200);
    EXPECT_EQ(form->lista(A.revAlbumMae)->selected<TRevestimento>()->IdRev(), "00");

    // Sheet only: the cover frames may stay empty.
    form->chkApenasFicha()->setChecked(true);
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etEstojo);
    EXPECT_FALSE(form->lblFaltando()->isVisibleTo(form.get()));
    // The box takes the album's size and cannot change it.
    EXPECT_EQ(form->estojo().tamanho->currentText(), "25x25");
    EXPECT_FALSE(form->estojo().tamanho->isEnabled());
    EXPECT_GT(form->estojo().tipoEstojo->count(), 0);
}

TEST_F(BindingFormFixture, FieldsStandInTheOrderTheyAreFilledAndReadWhole)
{
    form->show();
    QStringList labels;
    for (const QLabel *l : form->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("Observação"));
    EXPECT_FALSE(labels.contains("Obervação"));

    // The cover's size comes before its type, whose list depends on it, on screen and in the Tab
    // order.
    escolherTexto(form->cbTipo(), "Encadernação Tradicional");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etAlbum1);
    const auto &A = form->album1();
    EXPECT_LT(A.tamanho->mapTo(form.get(), QPoint()).y(), A.tipoCapa->mapTo(form.get(), QPoint()).y());
    QList<QWidget *> chain;
    for (QWidget *w = form->nextInFocusChain(); w && w != form.get(); w = w->nextInFocusChain())
        chain << w;
    EXPECT_LT(chain.indexOf(A.tamanho), chain.indexOf(A.tipoCapa));
}

TEST_F(BindingFormFixture, DoubleCopiesTheFirstAlbumIntoTheSecondAndBuildsTwoPageGroups)
{
    escolherTexto(form->cbTipo(), "Encadernação Dupla");
    form->avancarEtapa();
    escolherAlbum(form->album1(), "30x30", "Capa em Tecido");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etAlbum2);
    EXPECT_EQ(form->tituloEtapaAtual(), "Opções do Álbum 2");
    const auto de = form->album1().combos();
    const auto para = form->album2().combos();
    for (size_t i = 0; i < de.size(); ++i)
        EXPECT_EQ(para[i]->currentText(), de[i]->currentText()) << i;
    EXPECT_EQ(form->album2().textoGravacao->text(), form->album1().textoGravacao->text());
    EXPECT_FALSE(form->album2().tamanho->isEnabled());
    // The second album's choices are recorded under its own object.
    bool album2 = false;
    for (const auto &s : form->opcoes().OpSelected())
        album2 = album2 || (s.Objeto() == "ALBUM2" && s.Opcional() == "QTDFOTOS");
    EXPECT_TRUE(album2);

    // A new page count refills the lists after it: they are chosen again.
    escolherTexto(form->album2().qtdeLaminas, "10 Lâminas");
    EXPECT_LT(form->album2().relevo->currentIndex(), 0);
    escolherPrimeiros(form->album2().combos());
    if (form->album2().textoGravacao->isEnabled())
        form->album2().textoGravacao->setText("Ana");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etEstojo);
    escolherTexto(form->estojo().tipoEstojo, "Estojo em Tecido");
    escolherPrimeiros(form->estojo().combos());
    if (form->estojo().textoGravacao->isEnabled())
        form->estojo().textoGravacao->setText("Família");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etArquivos);
    const auto &laminas = form->listaLaminas()->laminas();
    const int n1 = form->lista(form->album1().qtdeLaminas)->selected<TOpcionaisCapa>()->QtdeArquivo();
    ASSERT_EQ(int(laminas.size()), n1 + 10);
    EXPECT_EQ(laminas[n1 + 9]->NomeSave, "Alb2_Lam_010");
    EXPECT_EQ(laminas[n1 + 9]->folderSave, "Album2");
    EXPECT_EQ(laminas[0]->lblTamanho()->text(), "30,50 X 61,00 cm - 10 dpi");
    const auto cab = form->listaLaminas()->cabecalhos();
    ASSERT_EQ(cab.size(), 2u);
    EXPECT_EQ(cab[1]->titulo(), "Álbum 2");
    EXPECT_EQ(cab[0]->width() % 300, 0);

    // Empty pages are lit; going back and forth keeps the list.
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etArquivos);
    EXPECT_TRUE(destacado(laminas[0]));
    form->voltarEtapa();
    EXPECT_EQ(form->etapa(), etEstojo);
    form->avancarEtapa();
    EXPECT_EQ(int(form->listaLaminas()->laminas().size()), n1 + 10);

    // The summary shows both pages of the double sheet.
    preencherLaminas();
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etResumo) << mensagens.join('\n').toStdString();
    EXPECT_TRUE(form->previa(2)->isVisibleTo(form.get()));
    EXPECT_EQ(form->ficha(2).size(), QSize(2480, 3507));
    const auto *dp = dynamic_cast<TEncadernacaoDupla *>(form->encadAtual());
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->Album2()->Laminas().size(), 10u);
    EXPECT_EQ(dp->Album2()->Laminas()[0].FolderSave(), "Album2");
    // Both pages print, to a PDF here.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(db.file("ficha.pdf"));
    form->imprimirFichas(printer);
    EXPECT_GT(QFileInfo(db.file("ficha.pdf")).size(), 10000);
    form->voltarEtapa();
    EXPECT_EQ(form->etapa(), etArquivos);
}

TEST_F(BindingFormFixture, BoxOnlyGoesFromTheBoxToTheSummary)
{
    escolherTexto(form->cbTipo(), "Somente estojo");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etEstojo);
    EXPECT_TRUE(form->estojo().tamanho->isEnabled());
    escolherTexto(form->estojo().tamanho, "20x30");
    escolherTexto(form->estojo().tipoEstojo, "Estojo Fotográfico");
    escolherPrimeiros(form->estojo().combos());
    escolherTexto(form->estojo().cliche, "Sem Gravação");
    ASSERT_EQ(form->estojo().pers->quadros().size(), 1u);
    EXPECT_EQ(form->estojo().pers->quadros()[0]->folderSave, "Pers_Etojo");
    form->avancarEtapa();
    EXPECT_TRUE(destacado(form->estojo().pers->quadros()[0]));
    preencher(form->estojo().pers, "estojo");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etResumo) << mensagens.join('\n').toStdString();
    EXPECT_FALSE(form->btnEnviar()->isEnabled());
    form->chkConfirmo()->setChecked(true);
    EXPECT_TRUE(form->btnEnviar()->isEnabled());
    form->chkConfirmo()->setChecked(false);
    EXPECT_FALSE(form->btnEnviar()->isEnabled());
    EXPECT_EQ(form->ficha(1).size(), QSize(2480, 3507));
    EXPECT_FALSE(form->previa(2)->isVisibleTo(form.get()));

    // Composed into the order folder named by the clock.
    TEncadernacao *e = form->encadAtual();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->PathArquivos().endsWith("temp/05032024143015/"));
    EXPECT_TRUE(QFileInfo::exists(e->PathArquivos() + "Pers_Etojo/Pers_Etojo_1.jpg"));
    EXPECT_EQ(e->Ficha(), "F");
    form->voltarEtapa();
    EXPECT_EQ(form->etapa(), etEstojo);
}

TEST_F(BindingFormFixture, AlbumOnlyPagesDuplicateCheckAndAVanishedFile)
{
    irParaLaminasDeUmAlbum();
    ASSERT_EQ(form->etapa(), etArquivos);
    preencherLaminas();
    const auto &laminas = form->listaLaminas()->laminas();
    ASSERT_EQ(laminas.size(), 5u);
    // Page 4 given the same file as page 2.
    laminas[3]->tomarArquivo(laminas[1]->Arquivo);
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etArquivos);
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], "O arquivo da Lamina 4 é o mesmo da Lamina 2. Caso seja necessário "
                            "enviar o mesmo arquivo, faça uma cópia alterando o nome.");
    laminas[3]->tomarArquivo(foto("outra.jpg", 200, 100));

    // A file that vanished before composing: the message, the wizard stays.
    QFile::remove(laminas[4]->Arquivo);
    mensagens.clear();
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etArquivos);
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].contains("não foi encontrado")) << mensagens[0].toStdString();
    EXPECT_EQ(form->encadAtual(), nullptr);

    laminas[4]->tomarArquivo(foto("nova.jpg", 200, 100));
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etResumo);
    const TAlbumTradicional *a = static_cast<TEncadernacaoAlbum *>(form->encadAtual())->Album();
    ASSERT_EQ(a->Laminas().size(), 5u);
    EXPECT_EQ(a->Laminas()[3].NomeArqSave(), "Alb_Lam_004.jpg");
    EXPECT_EQ(a->Laminas()[3].Finalidade(), "LAMINA");

    // Changing the page count empties the page list.
    form->voltarEtapa();
    form->voltarEtapa();
    ASSERT_EQ(form->etapa(), etAlbum1);
    escolherTexto(form->album1().qtdeLaminas, "10 Lâminas");
    EXPECT_TRUE(form->listaLaminas()->laminas().empty());
}

TEST_F(BindingFormFixture, ManyFilesAtOnceFillTheEmptyPagesInNameOrderEachCheckedAsAlone)
{
    irParaLaminasDeUmAlbum();
    ASSERT_EQ(form->etapa(), etArquivos);
    const auto &laminas = form->listaLaminas()->laminas();
    ASSERT_EQ(laminas.size(), 5u);
    const QSize cabe = tamanhoQueCabe(laminas[0]);
    // Page 2 already holds its picture: it keeps it.
    const QString antes = foto("antes.jpg", cabe.width(), cabe.height());
    laminas[1]->tomarArquivo(antes);

    // Seven files in one folder: damaged, too large for the page, and more than the four empty
    // pages can take.
    enum Tipo { Cabe, Cortada, Grande };
    const struct
    {
        const char *nome;
        Tipo tipo;
    } escolhidos[] = {{"IMG_10.jpg", Cabe}, {"IMG_2.jpg", Cabe},  {"IMG_3.jpg", Cortada},
                      {"IMG_4.jpg", Grande}, {"img_1.jpg", Cabe}, {"IMG_11.jpg", Cabe},
                      {"IMG_12.jpg", Cabe}};
    const QString pasta = db.file("camera");
    QDir().mkpath(pasta);
    QStringList nomes;
    for (const auto &e : escolhidos) {
        nomes << e.nome;
        if (e.tipo == Cortada) {
            const QByteArray inteira = jpegBytes(cabe.width(), cabe.height());
            db.write(QStringLiteral("camera/") + e.nome, inteira.left(inteira.size() / 2));
        } else {
            QImage img(e.tipo == Grande ? cabe.width() * 13 / 10 : cabe.width(), cabe.height(),
                       QImage::Format_RGB32);
            img.fill(QColor(90, 140, 60));
            ASSERT_TRUE(img.save(pasta + '/' + e.nome, "JPG"));
        }
    }

    // One dialog with many files, reached from the keyboard; then the page check window for each
    // file, as for a page picked alone: "Confirmar", and "Cancelar" when it is refused.
    QStringList conferidos;
    int dialogos = 0;
    ModalAnswerer resposta;
    resposta.setHandler([&](QWidget *w) {
        if (auto *d = qobject_cast<QFileDialog *>(w)) {
            ++dialogos;
            EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
            escolherNoDialogo(d, pasta, nomes);
            return;
        }
        auto *j = qobject_cast<TfViewFileCrop *>(w);
        if (!j) {
            ADD_FAILURE() << "an unexpected window: " << w->metaObject()->className();
            w->close();
            return;
        }
        conferidos << j->lblArquivo()->text().section(' ', 0, 0);
        j->btnConfirmar()->click();
        if (j->isVisible())
            j->btnCancelar()->click();
    });
    form->show();
    QPushButton *varias = form->btnVariasLaminas();
    ASSERT_NE(varias, nullptr);
    EXPECT_TRUE(varias->isVisibleTo(form.get()));
    EXPECT_TRUE(varias->focusPolicy() & Qt::TabFocus);
    varias->setFocus();
    QTest::keyClick(varias, Qt::Key_Space);

    EXPECT_EQ(dialogos, 1);
    EXPECT_EQ(conferidos, QStringList({"img_1.jpg", "IMG_2.jpg", "IMG_4.jpg", "IMG_10.jpg", "IMG_11.jpg"}));
    const QStringList esperadas = {"img_1.jpg", "antes.jpg", "IMG_2.jpg", "IMG_10.jpg", "IMG_11.jpg"};
    for (size_t i = 0; i < laminas.size(); ++i) {
        EXPECT_TRUE(laminas[i]->temImagem()) << i;
        EXPECT_EQ(QFileInfo(laminas[i]->Arquivo).fileName(), esperadas[qsizetype(i)]) << i;
    }
    // The window's own refusal, then one notice for the whole pick.
    ASSERT_EQ(mensagens.size(), 2) << mensagens.join('\n').toStdString();
    EXPECT_EQ(mensagens[0], kMsgLaminaForaDosLimites);
    EXPECT_EQ(mensagens[1],
              "Arquivos colocados nas lâminas vazias, em ordem de nome: 4 de 7.\n\n"
              "Arquivos recusados:\n"
              "IMG_3.jpg: " + PictureLoader::problemText(PictureLoader::Problem::Damaged) + "\n"
              "IMG_4.jpg: " + kMsgLaminaForaDosLimites + "\n\n"
              "Foram escolhidos mais arquivos do que lâminas vazias; estes não foram usados:\n"
              "IMG_12.jpg");

    // Every page full: nothing is checked, one notice says so.
    mensagens.clear();
    const TLoteLaminas cheio = form->preencherLaminasVazias({pasta + "/IMG_12.jpg"});
    EXPECT_EQ(cheio.colocados, 0);
    EXPECT_EQ(conferidos.size(), 5);
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith("Todas as lâminas já têm imagem")) << mensagens[0].toStdString();
}

TEST_F(BindingFormFixture, PageFramesCheckTheirFilesInTheCropWindow)
{
    TPaginaLamina p = planoLaminas(1, 1, {300, 300, 300, 5}, false)[0];
    TframeLaminas frame(p);
    const QString cabe = foto("cabe.jpg", 3543, 3543);
    const QString grande = foto("grande.jpg", 3727, 3543);

    // The window: its texts, and "Confirmar" refused with the message for a file too large.
    {
        TfViewFileCrop janela(300, 300, 5, 0);
        ASSERT_TRUE(janela.preparar(grande));
        EXPECT_EQ(janela.windowTitle(), "Visualizador de Recorte");
        EXPECT_EQ(janela.lblTamanho()->text(), "30cm X 30cm  resolução: 300 dpi.");
        EXPECT_EQ(janela.lblObserv()->text(), "Margem de Segurança: 5mm    ");
        EXPECT_TRUE(janela.lblArquivo()->text().startsWith("grande.jpg (30cm X 31,56cm)"));
        EXPECT_EQ(janela.lblResolucao()->text(), "Resolução na lâmina: 300 dpi");
        EXPECT_EQ(janela.imgResolucao()->toolTip(), "Resolução suficiente");
        janela.show();
        janela.btnConfirmar()->click();
        EXPECT_TRUE(janela.isVisible());
        ASSERT_EQ(mensagens.size(), 1);
        EXPECT_EQ(mensagens[0], "O arquivo não respeita os limites máximos de proporção e tamanho.");
    }
    EXPECT_EQ(conferirArquivoLamina(db.path() + "nada.jpg", 300, 300, 300, 0), "");

    // Through the frame: confirmed files are taken; a refused choice leaves the frame as it was,
    // a refused drop empties it.
    ModalAnswerer resposta;
    int janelas = 0;
    resposta.setHandler([&](QWidget *w) {
        ++janelas;
        auto *j = qobject_cast<TfViewFileCrop *>(w);
        ASSERT_NE(j, nullptr);
        j->btnConfirmar()->click();
        if (j->isVisible())
            j->btnCancelar()->click();
    });
    frame.escolherArquivo(cabe);
    EXPECT_TRUE(frame.temImagem());
    EXPECT_EQ(frame.Arquivo, cabe);
    frame.escolherArquivo(grande);
    EXPECT_TRUE(frame.temImagem());
    EXPECT_EQ(frame.Arquivo, cabe);
    frame.soltarArquivo(grande);
    EXPECT_FALSE(frame.temImagem());
    EXPECT_EQ(frame.Arquivo, cabe);
    EXPECT_EQ(janelas, 3);

    // A personalisation frame takes no check, but a file that cannot be read is refused and the
    // frame keeps what it had.
    TframeArqEncad capa(quadroPers(lpCapaAlbum1, 1));
    capa.tomarArquivo(cabe);
    EXPECT_THROW(capa.tomarArquivo(db.write("fotos/quebrada.jpg", "não é imagem")), ELumivista);
    EXPECT_EQ(capa.Arquivo, cabe);
    EXPECT_TRUE(capa.temImagem());

    // A picture whose data was cut off is refused when its thumbnail is read: the message, and
    // the frame goes back to the picture it had.
    QSignalSpy pronta(&capa, &TQuadroImagem::miniaturaPronta);
    if (pronta.isEmpty())
        ASSERT_TRUE(pronta.wait(60000));
    const QByteArray inteira = jpegBytes(1200, 900);
    const QString cortada = db.write("fotos/cortada.jpg", inteira.left(inteira.size() / 2));
    QSignalSpy recusada(&capa, &TQuadroImagem::arquivoRecusado);
    mensagens.clear();
    capa.tomarArquivo(cortada);
    ASSERT_TRUE(recusada.wait(60000));
    EXPECT_EQ(capa.Arquivo, cabe);
    EXPECT_TRUE(capa.temImagem());
    EXPECT_FALSE(capa.miniatura().isNull());
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], "A imagem \"cortada.jpg\" não pode ser usada. "
                                + PictureLoader::problemText(PictureLoader::Problem::Damaged));
    // The page check does not open its window for it.
    mensagens.clear();
    EXPECT_EQ(conferirArquivoLamina(cortada, 300, 300, 300, 0), "");
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith("Não foi possível abrir a imagem \"cortada.jpg\". ")) << mensagens[0].toStdString();
}

TEST_F(BindingFormFixture, NembranoPrimeRowsAndCoatingFollowTheBox)
{
    escolherTexto(form->cbTipo(), "Nembrano Prime");
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etAlbumNBPrime);
    auto &P = form->prime();
    ASSERT_EQ(P.persCapa->quadros().size(), 1u);
    EXPECT_EQ(P.persCapa->quadros()[0]->NomeSave, "PersCapa");
    EXPECT_EQ(P.persCapa->quadros()[0]->lblFinalidade()->text(), "Pers. Capa");
    EXPECT_EQ(P.revestimento->count(), 0);
    escolherTexto(P.estojo, "Estojo em Couro");
    EXPECT_GT(P.revestimento->count(), 0);
    ASSERT_EQ(P.persEstojo->quadros().size(), 1u);
    EXPECT_EQ(P.persEstojo->quadros()[0]->folderSave, "Pers_Estojo");
    form->avancarEtapa();
    EXPECT_EQ(form->etapa(), etAlbumNBPrime);
    EXPECT_TRUE(destacado(P.persCapa->quadros()[0]));
}

TEST_F(BindingFormFixture, AStoringErrorIsShownAndNothingIsStored)
{
    // A paper choice whose id is not a finish number cannot be stored.
    LocalDatabase::loadScript(QStringLiteral(
        "INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('TIPOPAPEL', 'X', 'AAA Papel sem número', 0, 'F', "
        "'', 0.0, 'A');\n"));
    form = std::make_unique<TfrmEncadernacao>(dm);
    escolherTexto(form->cbTipo(), "Somente Album");
    form->chkApenasFicha()->setChecked(true);
    form->avancarEtapa();
    auto &A = form->album1();
    escolherTexto(A.tamanho, "20x30");
    escolherTexto(A.tipoCapa, "Capa em Tecido");
    escolherPrimeiros(A.combos());
    escolherTexto(A.tipoPapel, "AAA Papel sem número");
    escolherPrimeiros(A.combos());
    if (A.textoGravacao->isEnabled())
        A.textoGravacao->setText("Ana");
    escolherPrimeiros({A.revAlbumMae});
    form->avancarEtapa();
    ASSERT_EQ(form->etapa(), etResumo) << mensagens.join('\n').toStdString();
    EXPECT_EQ(form->encadAtual()->Ficha(), "T");
    int avisos = 0;
    setNewOrderHandler([&] { ++avisos; });
    form->chkConfirmo()->setChecked(true);
    form->btnEnviar()->click();
    setNewOrderHandler({});
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].contains("papel")) << mensagens[0].toStdString();
    EXPECT_EQ(form->idPedidoGravado(), -1);
    EXPECT_EQ(avisos, 0);
    EXPECT_FALSE(form->btnEnviar()->isEnabled());
}
