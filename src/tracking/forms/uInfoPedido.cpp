/*
 * Builds the order detail panel: a header of labels filled by mostrarCabecalho, and a scroll box
 * that shows either item cards or one or two binding-sheet images. mostrarItens, baixarFichas and
 * semConteudo each choose what the box holds, then end in conteudoPronto, which hides "Aguarde
 * ..." and emits contentReady. Layout is manual: boxResize scales the sheets to the viewport width
 * and stacks them, and ajustarConteudo sizes boxContent to cover cards and sheets. A viewport
 * resize reruns both through eventFilter. Printing reuses the downloaded images.
 */
#include "uInfoPedido.h"

#include "LvError.h"
#include "ServerOrders.h"
#include "uItemCards.h"
#include "uLibClient.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kNaoImprime = QStringLiteral("Não é possível imprimir neste momento.");
// The vertical space between the first and second sheet in the box.
constexpr int kSheetGap = 5;

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLabel *value(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// What the worker hands back: the sheets, or in erro the message of an exception caught in the
// worker.
struct ResultadoFichas
{
    ServerOrders::Fichas fichas;
    QString erro;
};

} // namespace

TfInfoPedido::TfInfoPedido(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfInfoPedido"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(5, 5, 5, 5);

    // "Informações": two lines of captions and bold values.
    grpInformacoes = new QGroupBox(QStringLiteral("Informações"), this);
    grpInformacoes->setFixedHeight(74);
    auto *info = new QGridLayout(grpInformacoes);
    info->setContentsMargins(8, 4, 8, 4);
    info->setVerticalSpacing(2);
    lblPedido = value(QStringLiteral("lblPedido"), QStringLiteral("000000"), grpInformacoes);
    lblEmissao = value(QStringLiteral("lblEmissao"), QStringLiteral("00/00/0000 00:00"), grpInformacoes);
    lblStatus = value(QStringLiteral("lblStatus"), QStringLiteral("Status"), grpInformacoes);
    lblNomeCliente = value(QStringLiteral("lblNomeCliente"), QStringLiteral("Nome do Cliente"), grpInformacoes);
    lblObservacoes = value(QStringLiteral("lblObservacoes"), QStringLiteral("Observações"), grpInformacoes);
    info->addWidget(caption(QStringLiteral("Pedido:"), grpInformacoes), 0, 0);
    info->addWidget(lblPedido, 0, 1);
    info->addWidget(caption(QStringLiteral("Emissão:"), grpInformacoes), 0, 2);
    info->addWidget(lblEmissao, 0, 3);
    info->addWidget(caption(QStringLiteral("Status Local:"), grpInformacoes), 0, 4);
    info->addWidget(lblStatus, 0, 5);
    info->addWidget(caption(QStringLiteral("Nome Cliente:"), grpInformacoes), 0, 6);
    info->addWidget(lblNomeCliente, 0, 7);
    info->addWidget(caption(QStringLiteral("Observações:"), grpInformacoes), 1, 0);
    info->addWidget(lblObservacoes, 1, 1, 1, 5);
    lblConfirmados = value(QStringLiteral("lblConfirmados"), QString(), grpInformacoes);
    info->addWidget(lblConfirmados, 1, 6, 1, 2);
    info->setColumnStretch(7, 1); // the customer's name stretches to the right edge
    info->setColumnMinimumWidth(1, 70);
    info->setColumnMinimumWidth(3, 110);
    info->setColumnMinimumWidth(5, 120);
    main->addWidget(grpInformacoes);

    // "Conteúdo": the scroll box with the sheets or the cards, and "Aguarde ..." over it.
    grpConteudo = new QGroupBox(QStringLiteral("Conteúdo"), this);
    auto *conteudo = new QGridLayout(grpConteudo);
    box = new QScrollArea(grpConteudo);
    box->setObjectName(QStringLiteral("box"));
    // The content widget is sized by hand in ajustarConteudo; with the horizontal bar off, its
    // width follows the viewport.
    box->setWidgetResizable(false);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boxContent = new QWidget;
    boxContent->setObjectName(QStringLiteral("boxContent"));
    imgPreview = new TImagePreview(boxContent);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview2 = new TImagePreview(boxContent);
    imgPreview2->setObjectName(QStringLiteral("imgPreview2"));
    imgPreview->hide();
    imgPreview2->hide();
    box->setWidget(boxContent);
    // Viewport resizes reach eventFilter, which lays out the sheets and cards again for the new
    // width.
    box->viewport()->installEventFilter(this);
    lblAguarde = new QLabel(QStringLiteral("Aguarde ..."), grpConteudo);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    QFont af = lblAguarde->font();
    af.setBold(true);
    af.setPointSize(16);
    lblAguarde->setFont(af);
    lblAguarde->setAlignment(Qt::AlignCenter);
    conteudo->addWidget(box, 0, 0);
    // Shares the box's grid cell, so the waiting text sits centred over the box until
    // conteudoPronto hides it.
    conteudo->addWidget(lblAguarde, 0, 0, Qt::AlignCenter);
    main->addWidget(grpConteudo, 1);

    // Cards wrap against the viewport's current width, which is read each time through this
    // callback.
    cards = new TItemCards(boxContent, [this] { return box->viewport()->width(); }, this);
    connect(cards, &TItemCards::loaded, this, [this] { ajustarConteudo(); });

    // The bottom bar.
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnPrint = new QPushButton(QStringLiteral("Imprimir Ficha de Encadernação"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    connect(btnPrint, &QPushButton::clicked, this, &TfInfoPedido::btnPrintClick);
    btnPrint->hide(); // offered only with a binding's sheets (baixarFichas)
    bottom->addWidget(btnPrint);
    main->addLayout(bottom);
}

TfInfoPedido::~TfInfoPedido()
{
    cards->clear();
}

void TfInfoPedido::mostrarCabecalho(const LocalOrders::PedidoLocal &pedido)
{
    lblPedido->setText(QString::number(pedido.idRemoto));
    lblEmissao->setText(LocalOrders::textoEmissao(pedido.emissao));
    lblNomeCliente->setText(pedido.nomeCliente);
    lblStatus->setText(LocalOrders::statusInfo(pedido.status));
    lblObservacoes->setText(pedido.observacoes);
    lblConfirmados->setText(LocalOrders::textoConfirmados(pedido));
}

void TfInfoPedido::mostrarItens(int idLocal, TdmClient &catalogo)
{
    imgPreview->hide();
    imgPreview2->hide();
    cards->setItems(LocalOrders::itensDoPedido(idLocal, catalogo));
    // Sized before conteudoPronto, so whatever reacts to contentReady sees the final content
    // height.
    ajustarConteudo();
    conteudoPronto();
}

void TfInfoPedido::baixarFichas(int pedido, bool duas, const QString &user, const QString &password)
{
    // The button shows at once; the sheets appear only when the worker finishes.
    cards->clear();
    btnPrint->show();
    auto *watcher = new QFutureWatcher<ResultadoFichas>(this);
    // Runs on this widget's thread when the worker ends. The watcher is a child of this widget and
    // schedules its own deletion after the result is read.
    connect(watcher, &QFutureWatcher<ResultadoFichas>::finished, this, [this, watcher, duas] {
        const ResultadoFichas r = watcher->result();
        watcher->deleteLater();
        // Sheets are shown even when null; boxResize then gives them zero height.
        imgPreview->setBitmap(r.fichas.pagina1);
        imgPreview->show();
        if (duas) {
            imgPreview2->setBitmap(r.fichas.pagina2);
            imgPreview2->show();
        }
        boxResize();
        conteudoPronto();
        // An error that was thrown is reported before a missing connection; with neither, nothing
        // is said even if the images are null.
        if (!r.erro.isEmpty())
            TLibClient::msgLumivista(r.erro);
        else if (!r.fichas.conectado)
            TLibClient::msgLumivista(ServerOrders::kSemConexao);
    });
    // user and password are captured by value, so the worker keeps its own copies.
    watcher->setFuture(QtConcurrent::run([user, password, pedido, duas] {
        ResultadoFichas r;
        try {
            r.fichas = ServerOrders::baixarFichas(user, password, pedido, duas);
        } catch (const ELumivista &e) {
            r.erro = e.message();
        } catch (const std::exception &e) {
            r.erro = QString::fromLocal8Bit(e.what());
        }
        return r;
    }));
}

void TfInfoPedido::semConteudo()
{
    imgPreview->hide();
    imgPreview2->hide();
    cards->clear();
    conteudoPronto();
}

void TfInfoPedido::conteudoPronto()
{
    lblAguarde->hide();
    FContentReady = true;
    emit contentReady();
}

void TfInfoPedido::boxResize()
{
    const int w = box->viewport()->width();
    int y = 0;
    for (TImagePreview *img : {imgPreview, imgPreview2}) {
        if (img->isHidden())
            continue;
        const QImage &b = img->Bitmap();
        // The height keeps the picture's proportions at the viewport width, computed in 64 bits
        // for the product. Example: w 600 and a 1200 by 1700 image give 850.
        if (!b.isNull() && b.width() > 0)
            img->setGeometry(0, y, w, int(qint64(w) * b.height() / b.width()));
        else
            img->setGeometry(0, y, w, 0);
        // The next sheet starts kSheetGap below the previous one: after a sheet from 0 to 849, the
        // second begins at 855.
        y = img->geometry().bottom() + 1 + kSheetGap;
    }
    cards->relayout();
    ajustarConteudo();
}

void TfInfoPedido::ajustarConteudo()
{
    // Cards and sheets share boxContent, so the height covers whichever reaches lower.
    int h = std::max(cards->extentHeight(), 0);
    for (TImagePreview *img : {imgPreview, imgPreview2})
        if (!img->isHidden())
            h = std::max(h, img->geometry().bottom() + 1);
    boxContent->resize(box->viewport()->width(), h);
}

bool TfInfoPedido::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == box->viewport() && event->type() == QEvent::Resize)
        boxResize();
    return QWidget::eventFilter(watched, event);
}

void TfInfoPedido::btnPrintClick()
{
    const bool visible = !imgPreview->isHidden() || !imgPreview2->isHidden();
    if (!visible || (imgPreview->Bitmap().width() == 0 && imgPreview2->Bitmap().height() == 0)) {
        TLibClient::msgLumivista(kNaoImprime);
        return;
    }
    // FPrinter is a member, so the settings chosen in the dialog stay for the next print.
    QPrintDialog dialog(&FPrinter, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Imprimir(FPrinter);
}

bool TfInfoPedido::Imprimir(QPrinter &printer)
{
    std::vector<const QImage *> pages;
    for (TImagePreview *img : {imgPreview, imgPreview2})
        if (!img->isHidden() && !img->Bitmap().isNull())
            pages.push_back(&img->Bitmap());
    if (pages.empty()) {
        TLibClient::msgLumivista(kNaoImprime);
        return false;
    }
    // Set before the painter begins, so the paint rectangle below is measured in pixels at this
    // resolution.
    printer.setResolution(1200);
    QPainter p;
    if (!p.begin(&printer)) {
        TLibClient::msgLumivista(kNaoImprime);
        return false;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each sheet after the first starts a new page.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // Each image is stretched to fill the full printable area of its page.
        p.drawImage(QRect(0, 0, page.width(), page.height()), *pages[i]);
    }
    // The result of end() tells whether painting finished; a failure after begin() shows no
    // message.
    return p.end();
}
