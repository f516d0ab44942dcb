/*
 * Builds the page check window: a grid header of bold captions, value labels, a resolution star
 * and the "Confirmar" and "Cancelar" buttons, above a base area that lets the dialog's
 * TConferenciaLamina paint the picture and page frame. preparar must succeed before the window is
 * shown, since it loads the file into FConf, fills every label and repaints the base; until then
 * the base paints nothing. conferirArquivoLamina runs the whole check for one file and turns each
 * outcome into either the path or an empty string with a reason.
 */
#include "uViewFileCrop.h"

#include "uLibClient.h"
#include "uStyle.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The base area: paints the picture area and the page frame centred in it.
class TBaseRecorte : public QWidget
{
public:
    // Keeps a reference to the dialog's FConf rather than a copy, so whatever preparar loads later
    // is what gets painted; the dialog owns this widget as a child, so it outlives it.
    TBaseRecorte(const TConferenciaLamina &conf, QWidget *parent) : QWidget(parent), FConf(conf)
    {
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // pronto() is false until a preparar call succeeds, so before that only the auto-filled
        // background shows.
        if (!FConf.pronto())
            return;
        QPainter p(this);
        // The widget's current size is handed over so the drawing is scaled to whatever room the
        // layout gives the base.
        FConf.pintar(p, QSizeF(size()));
    }

private:
    const TConferenciaLamina &FConf;
};

} // namespace

// The dialog takes margin before resolution, but FConf takes resolution before margin, so the two
// are swapped here.
TfViewFileCrop::TfViewFileCrop(int altura, int largura, int margem, int resolucao,
                               QWidget *parent)
    : QDialog(parent), FConf(altura, largura, resolucao, margem)
{
    setWindowTitle(QStringLiteral("Visualizador de Recorte"));
    resize(753, 663);

    auto *topo = new QWidget(this);
    topo->setFixedHeight(112);
    auto *g = new QGridLayout(topo);
    // Adds a bold caption in column 0 of the given row; the values go in column 1.
    const auto legenda = [&](const QString &t, int linha) {
        auto *l = new QLabel(t, topo);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        g->addWidget(l, linha, 0);
    };
    legenda(QStringLiteral("Arquivo:"), 0);
    legenda(QStringLiteral("Tamanho:"), 1);
    legenda(QStringLiteral("Observ."), 2);
    legenda(QStringLiteral("Resolução:"), 3);
    FArquivo = new QLabel(topo);
    FTamanho = new QLabel(topo);
    FObserv = new QLabel(topo);
    FResolucao = new QLabel(topo);
    FEstrela = new QLabel(topo);
    FEstrela->setFixedSize(16, 16);
    FEstrela->setScaledContents(true);
    auto *linhaResolucao = new QHBoxLayout;
    linhaResolucao->setContentsMargins(0, 0, 0, 0);
    linhaResolucao->addWidget(FEstrela);
    linhaResolucao->addWidget(FResolucao, 1);
    g->addWidget(FArquivo, 0, 1);
    g->addWidget(FTamanho, 1, 1);
    g->addWidget(FObserv, 2, 1);
    g->addLayout(linhaResolucao, 3, 1);
    g->setColumnStretch(1, 1);
    FConfirmar = new QPushButton(QStringLiteral("Confirmar"), topo);
    FCancelar = new QPushButton(QStringLiteral("Cancelar"), topo);
    // Each button spans two rows: Confirmar covers rows 0 and 1 of column 2, and Cancelar covers
    // rows 1 and 2 of column 3, so the two are staggered.
    g->addWidget(FConfirmar, 0, 2, 2, 1);
    g->addWidget(FCancelar, 1, 3, 2, 1);

    FBase = new TBaseRecorte(FConf, this);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(topo);
    // With stretch 1 the base takes all the height left under the 112-pixel header.
    v->addWidget(FBase, 1);

    connect(FConfirmar, &QPushButton::clicked, this, &TfViewFileCrop::confirmar);
    connect(FCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfViewFileCrop::preparar(const QString &arquivo)
{
    // On failure no label is touched; the caller reads the reason from conferencia().problema().
    if (!FConf.preparar(arquivo))
        return false;
    FArquivo->setText(FConf.textoArquivo());
    FTamanho->setText(FConf.textoTamanho());
    FObserv->setText(FConf.textoMargem());
    // Read once so the red style, the star and the tooltip always agree.
    const bool suficiente = FConf.resolucaoSuficiente();
    FResolucao->setText(FConf.textoResolucao());
    FResolucao->setStyleSheet(suficiente ? QString() : QStringLiteral("color: #c00000; font-weight: bold;"));
    FEstrela->setPixmap(loadResourceBitmap(suficiente ? QStringLiteral("star_on") : QStringLiteral("star_off")));
    FEstrela->setToolTip(suficiente ? QStringLiteral("Resolução suficiente") : QStringLiteral("Resolução insuficiente para esta lâmina"));
    FBase->update();
    return true;
}

void TfViewFileCrop::confirmar()
{
    // A file that does not fit keeps the window open; the flag lets conferirArquivoLamina report
    // the limits as the reason if the user then cancels.
    if (!FConf.cabe()) {
        FRecusouLimites = true;
        TLibClient::msgLumivista(kMsgLaminaForaDosLimites);
        return;
    }
    accept();
}

QString conferirArquivoLamina(const QString &arquivo, int altura, int largura, int resolucao,
                              int margem, QString *motivo)
{
    // The window is built before the file checks, but it is only shown by exec below.
    TfViewFileCrop janela(altura, largura, margem, resolucao);
    // A missing file is refused here with the Missing reason, before preparar tries to decode it.
    if (!QFileInfo(arquivo).isFile()) {
        if (motivo)
            *motivo = PictureLoader::problemText(PictureLoader::Problem::Missing);
        return QString();
    }
    // With motivo the reason is only stored for a combined notice; without it the user sees a
    // message naming the file.
    if (!janela.preparar(arquivo)) {
        const QString porque = PictureLoader::problemText(janela.conferencia().problema());
        if (motivo)
            *motivo = porque;
        else
            TLibClient::msgLumivista(QStringLiteral("Não foi possível abrir a imagem \"%1\". ")
                                         .arg(QFileInfo(arquivo).fileName())
                                     + porque);
        return QString();
    }
    // exec is modal. Accepted is only reached through confirmar, after cabe() held.
    if (janela.exec() == QDialog::Accepted)
        return arquivo;
    // Any other ending (Cancelar, the window closed) gives a reason: the limits message when a
    // Confirmar was refused first, otherwise "not confirmed".
    if (motivo)
        *motivo = janela.recusouLimites() ? kMsgLaminaForaDosLimites
                                          : QStringLiteral("Não confirmado no Visualizador de Recorte.");
    return QString();
}
