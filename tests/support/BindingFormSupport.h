#pragma once

// Driving the binding form in tests: a program folder with the demo catalogs (page resolutions
// lowered to 10 dpi so that page pictures that fit are small), a still clock, recorded messages,
// and helpers that fill the lists and frames as a user would.

#include "BindingTestSupport.h"
#include "Clock.h"
#include "DbTestSupport.h"
#include "ModalAnswerer.h"
#include "uEncadernacaoForm.h"
#include "uLibClient.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

class BindingFormFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadDemoCatalogs();
        LocalDatabase::loadScript(QStringLiteral(
            "UPDATE ENC_TAMANHOS SET RESOLUCAO = 10;\n"
            "UPDATE TAMANHOS SET RESOLUCAO = 10 WHERE ID >= 63;\n"));
        clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
        setClock(clock);
        antigo = TLibClient::setPresenter([this](const QString &m) { mensagens << m; });
        form = std::make_unique<TfrmEncadernacao>(dm);
        form->resize(1100, 800);
    }
    void TearDown() override
    {
        form.reset();
        TLibClient::setPresenter(antigo);
        setClock(nullptr);
    }

    // A picture file of the given pixel size.
    QString foto(const QString &nome, int w, int h, QColor cor = QColor(40, 90, 160))
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(cor);
        const QString path = db.file("fotos/" + nome);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(img.save(path, "JPG"));
        return path;
    }

    static void escolherTexto(QComboBox *c, const QString &texto)
    {
        const int i = c->findText(texto);
        ASSERT_GE(i, 0) << texto.toStdString();
        c->setCurrentIndex(i);
    }
    // Picks the first entry of every list still without a choice, in cascade order.
    static void escolherPrimeiros(const std::vector<QComboBox *> &combos)
    {
        for (QComboBox *c : combos)
            if (c->currentIndex() < 0 && c->count() > 0)
                c->setCurrentIndex(0);
    }
    void escolherAlbum(TfrmEncadernacao::TPainelAlbum &A, const QString &tamanho,
                       const QString &capa)
    {
        escolherTexto(A.tamanho, tamanho);
        escolherTexto(A.tipoCapa, capa);
        escolherPrimeiros(A.combos());
        if (A.textoGravacao->isEnabled())
            A.textoGravacao->setText(QStringLiteral("Ana & João"));
        if (A.revAlbumMae && A.revAlbumMae->currentIndex() < 0 && A.revAlbumMae->count() > 0)
            A.revAlbumMae->setCurrentIndex(0);
    }
    // An album-only binding of five 25x25 pages, up to its files step.
    void irParaLaminasDeUmAlbum()
    {
        escolherTexto(form->cbTipo(), "Somente Album");
        form->avancarEtapa();
        escolherAlbum(form->album1(), "25x25", "Capa em Tecido");
        escolherTexto(form->album1().qtdeLaminas, "05 Lâminas");
        form->avancarEtapa();
    }
    // The box of that type, every other box list at its first entry, the engraving text when asked.
    void escolherEstojo(const QString &tipo)
    {
        escolherTexto(form->estojo().tipoEstojo, tipo);
        escolherPrimeiros(form->estojo().combos());
        if (form->estojo().textoGravacao->isEnabled())
            form->estojo().textoGravacao->setText(QStringLiteral("Família"));
    }
    // Gives every personalisation frame of a row a picture.
    void preencher(TLinhaQuadros *linha, const QString &prefixo)
    {
        for (TframeArqEncad *q : linha->quadros())
            q->tomarArquivo(foto(QStringLiteral("%1%2.jpg").arg(prefixo).arg(q->liSeqArquivo),
                                 120, 80, Qt::darkMagenta));
    }
    // Gives every page frame a picture of its page's size at its resolution, confirmed in the
    // page check window.
    void preencherLaminas()
    {
        ModalAnswerer confirma;
        confirma.setHandler([](QWidget *w) {
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("Confirmar"))
                    b->click();
        });
        for (TframeLaminas *l : form->listaLaminas()->laminas()) {
            const int w = int(std::lround(l->largura / 25.4 * l->resolucao));
            const int h = int(std::lround(l->altura / 25.4 * l->resolucao));
            l->escolherArquivo(foto(QStringLiteral("a%1_p%2.jpg").arg(l->nrAlbum).arg(l->liSeqArquivo),
                                    w, h, QColor(20 * l->liSeqArquivo % 255, 120, 60)));
            ASSERT_TRUE(l->temImagem()) << l->rotulo().toStdString();
        }
    }
    // The pixel size of a picture that fits a page frame's page at its resolution.
    static QSize tamanhoQueCabe(const TframeLaminas *l)
    {
        return QSize(int(std::lround(l->largura / 25.4 * l->resolucao)),
                     int(std::lround(l->altura / 25.4 * l->resolucao)));
    }
    // Picks files in a file dialog as a user would: the folder, then the names typed quoted in
    // the name box, then "Abrir".
    static void escolherNoDialogo(QFileDialog *dialogo, const QString &pasta, const QStringList &nomes)
    {
        dialogo->setDirectory(pasta);
        auto *nome = dialogo->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nome, nullptr);
        QStringList citados;
        for (const QString &n : nomes)
            citados << '"' + n + '"';
        nome->setText(citados.join(' '));
        static_cast<QDialog *>(dialogo)->accept();
        if (dialogo->isVisible()) {
            ADD_FAILURE() << "the file dialog refused " << citados.join(' ').toStdString();
            dialogo->reject();
        }
    }
    // Waits (on events, not on time) until every frame's thumbnail has arrived.
    static void esperarMiniaturas(const std::vector<TQuadroImagem *> &quadros)
    {
        for (TQuadroImagem *q : quadros)
            if (q->temImagem() && q->miniatura().isNull()) {
                QSignalSpy spy(q, &TQuadroImagem::miniaturaPronta);
                if (q->miniatura().isNull())
                    spy.wait(10000);
            }
    }

    TempDatabase db;
    TdmClient dm;
    std::shared_ptr<ManualClock> clock;
    TLibClient::Presenter antigo;
    QStringList mensagens;
    std::unique_ptr<TfrmEncadernacao> form;
};
