#pragma once

#include "uTabRegistry.h"

#include <QWidget>
#include <memory>

class QDateEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class TItemCards;
class TdmClient;

// "Pedidos": the orders stored in the local database emitted between two dates, with their local
// status, file count and copy count; a click on an order shows its files as item cards.
class TfPedidoLocal : public QWidget
{
    Q_OBJECT
public:
    explicit TfPedidoLocal(const TTabContext &context = {}, QWidget *parent = nullptr);
    ~TfPedidoLocal() override;

    void btnProcurarClick() { Load(); }
    // Fills the table with the orders of the two dates.
    void Load();
    // Shows the item cards of the selected order.
    void gridClick();

    QWidget *panTop = nullptr;
    QLabel *Label1 = nullptr;
    QDateEdit *DataInicial = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *DataFinal = nullptr;
    QPushButton *btnProcurar = nullptr;
    QTableWidget *grid = nullptr;
    QWidget *panBottom = nullptr;
    QScrollArea *box = nullptr;
    QWidget *boxContent = nullptr;
    QLabel *lblAguarde = nullptr;
    TItemCards *lstImagens = nullptr; // the cards shown; clearing destroys them

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ajustarConteudo();
    TdmClient &catalogo();

    std::unique_ptr<TdmClient> FCatalogo; // when the run has no catalog module
};
