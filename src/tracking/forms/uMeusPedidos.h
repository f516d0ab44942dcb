#pragma once

#include "uInfoPedido.h"
#include "uTabRegistry.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TdmClient;

// "Resumos dos Pedidos Enviados": the customer's orders on the server between two dates, with the
// server's status of each. A double click opens the order's details in a tab "Infomações".
class TfMeusPedidos : public QWidget
{
    Q_OBJECT
public:
    explicit TfMeusPedidos(const TTabContext &context = {}, QWidget *parent = nullptr);
    ~TfMeusPedidos() override;

    // Asks the server for the orders of the two dates (on a worker thread); `searchFinished` when
    // the table is filled or a message was shown.
    void btnProcurarClick();
    // Opens the details of the selected order; nothing when the table is empty.
    void GridDblClick();

    bool isSearching() const { return FSearching; }
    // The details tab the last double click opened (none when it opened no tab).
    TfInfoPedido *lastInfo() const { return FLastInfo; }

    QWidget *panHeader = nullptr;
    QLabel *Label1 = nullptr;
    QDateEdit *DataInicial = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *DataFinal = nullptr;
    QPushButton *btnProcurar = nullptr;
    QProgressBar *AniIndicator = nullptr; // the busy indicator
    QTableWidget *Grid = nullptr;

signals:
    void searchFinished();
    // A details tab was opened and its content placed.
    void detailReady();

private:
    TfInfoPedido *abrirInfo();
    void busy(bool on);
    TdmClient &catalogo();

    TTabContext FContext;
    bool FSearching = false;
    int FBusy = 0;
    QPointer<TfInfoPedido> FLastInfo;
    std::unique_ptr<TdmClient> FCatalogo; // when the run has no catalog module
};
