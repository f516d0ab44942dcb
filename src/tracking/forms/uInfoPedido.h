#pragma once

#include "LocalOrders.h"

#include <QImage>
#include <QPrinter>
#include <QWidget>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TImagePreview;
class TItemCards;
class TdmClient;

// The details of one order, in a tab "Infomações": its local record in the group "Informações",
// and in the group "Conteúdo" either the item cards of a digital-print order or the binding sheets
// the server made for a binding order, which "Imprimir Ficha de Encadernação" prints.
class TfInfoPedido : public QWidget
{
    Q_OBJECT
public:
    explicit TfInfoPedido(QWidget *parent = nullptr);
    ~TfInfoPedido() override;

    // The header from the local record (lblPedido, lblEmissao, lblStatus, lblNomeCliente,
    // lblObservacoes, lblConfirmados).
    void mostrarCabecalho(const LocalOrders::PedidoLocal &pedido);
    // One card per item of local order idLocal; both sheet pictures hidden.
    void mostrarItens(int idLocal, TdmClient &catalogo);
    // Downloads the binding sheet of the server's order `pedido` (page 2 too when `duas`) with the
    // session's credentials, on a worker thread; the pictures appear when they arrive.
    void baixarFichas(int pedido, bool duas, const QString &user, const QString &password);
    // No content: only hides "Aguarde ...".
    void semConteudo();

    // Stretches each visible sheet picture that holds a picture to the width of the box, keeping
    // its proportions, and places the cards again.
    void boxResize();
    // Checks that a sheet can be printed, asks for the printer and prints.
    void btnPrintClick();
    // Prints the visible sheets on `printer` at 1200 by 1200 dots per inch, one page each,
    // stretched over the printable page. False when nothing can be printed ("Não é possível
    // imprimir neste momento." shown).
    bool Imprimir(QPrinter &printer);

    // Whether the content (sheets or cards) has been placed; contentReady is emitted then.
    bool isContentReady() const { return FContentReady; }

    QLabel *lblPedido = nullptr;
    QLabel *lblEmissao = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblNomeCliente = nullptr;
    QLabel *lblObservacoes = nullptr;
    QLabel *lblConfirmados = nullptr; // "3 de 12 arquivos confirmados pelo laboratório"
    QGroupBox *grpInformacoes = nullptr;
    QGroupBox *grpConteudo = nullptr;
    QScrollArea *box = nullptr;
    QWidget *boxContent = nullptr;
    QLabel *lblAguarde = nullptr;
    TImagePreview *imgPreview = nullptr;
    TImagePreview *imgPreview2 = nullptr;
    QPushButton *btnPrint = nullptr;
    TItemCards *cards = nullptr;
    QPrinter *printer() { return &FPrinter; }

signals:
    void contentReady();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void conteudoPronto();
    void ajustarConteudo();

    QPrinter FPrinter{QPrinter::HighResolution};
    bool FContentReady = false;
};
