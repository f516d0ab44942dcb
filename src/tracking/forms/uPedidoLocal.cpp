/*
 * Builds the local orders tab: two date fields and a search button on top, a read-only table with
 * single-row selection in the middle, and a fixed-height bottom panel whose scroll area holds item
 * cards. Load fills the table from LocalOrders::listar for the chosen dates. A click on a row
 * reads the id in column kColIdLocal, asks LocalOrders::itensDoPedido for that order's items
 * through the catalog client, and hands them to TItemCards. The cards' content widget is sized by
 * hand in ajustarConteudo, which runs after each clear or fill, when the cards finish loading, and
 * whenever the scroll area's viewport is resized. An ELumivista thrown by either action is shown
 * as a message instead of leaving the slot.
 */
#include "uPedidoLocal.h"

#include "Clock.h"
#include "LocalOrders.h"
#include "LvError.h"
#include "uDMClient.h"
#include "uItemCards.h"
#include "uLibClient.h"

#include <QApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <algorithm>
#include <QVBoxLayout>

namespace {

QDateEdit *dateField(const QString &name, QWidget *parent)
{
    // Both fields start at the date clockNow reports, so a first search covers that single day.
    auto *d = new QDateEdit(clockNow().date(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

} // namespace

TfPedidoLocal::TfPedidoLocal(const TTabContext &, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfPedidoLocal"));
    setWindowTitle(QStringLiteral("Pedidos"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    panTop = new QWidget(this);
    // The top bar never grows; the layout's top and bottom margins of 5 take 10 of the 43 pixels.
    panTop->setFixedHeight(33 + 10);
    auto *top = new QHBoxLayout(panTop);
    top->setContentsMargins(5, 5, 5, 5);
    Label1 = new QLabel(QStringLiteral("Data Inicial:"), panTop);
    DataInicial = dateField(QStringLiteral("DataInicial"), panTop);
    Label2 = new QLabel(QStringLiteral("Data Final:"), panTop);
    DataFinal = dateField(QStringLiteral("DataFinal"), panTop);
    btnProcurar = new QPushButton(QStringLiteral("Procurar"), panTop);
    btnProcurar->setObjectName(QStringLiteral("btnProcurar"));
    top->addWidget(Label1);
    top->addWidget(DataInicial);
    top->addSpacing(10);
    top->addWidget(Label2);
    top->addWidget(DataFinal);
    top->addSpacing(10);
    top->addWidget(btnProcurar);
    top->addStretch(1);
    main->addWidget(panTop);

    grid = new QTableWidget(0, 0, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->setShowGrid(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(21);
    grid->verticalHeader()->setMinimumSectionSize(21);
    main->addWidget(grid, 1);

    panBottom = new QWidget(this);
    panBottom->setFixedHeight(257);
    auto *bottom = new QGridLayout(panBottom);
    bottom->setContentsMargins(4, 0, 4, 4);
    box = new QScrollArea(panBottom);
    box->setObjectName(QStringLiteral("box"));
    // The scroll area does not size boxContent itself; ajustarConteudo gives it the viewport's
    // width and the cards' height, so only a vertical scroll bar is ever needed.
    box->setWidgetResizable(false);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boxContent = new QWidget;
    box->setWidget(boxContent);
    // Resizes of the viewport reach eventFilter, which lays the cards out again for the new width.
    box->viewport()->installEventFilter(this);
    lblAguarde = new QLabel(QStringLiteral("Aguarde ..."), panBottom);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    QFont af = lblAguarde->font();
    af.setBold(true);
    af.setPointSize(16);
    lblAguarde->setFont(af);
    lblAguarde->setAlignment(Qt::AlignCenter);
    lblAguarde->hide();
    bottom->addWidget(box, 0, 0);
    // The label shares cell (0, 0) with the scroll area and is drawn centred over it; it stays
    // hidden except while gridClick loads an order.
    bottom->addWidget(lblAguarde, 0, 0, Qt::AlignCenter);
    main->addWidget(panBottom);

    // The width callback reads the viewport at each call, so the cards are always laid out for the
    // current width.
    lstImagens = new TItemCards(boxContent, [this] { return box->viewport()->width(); }, this);
    // Cards that finish loading can change the total height, so the content widget is resized
    // again.
    connect(lstImagens, &TItemCards::loaded, this, [this] { ajustarConteudo(); });

    connect(btnProcurar, &QPushButton::clicked, this, [this] {
        try {
            btnProcurarClick();
        } catch (const ELumivista &e) {
            TLibClient::msgLumivista(e.message());
        }
    });
    connect(grid, &QTableWidget::cellClicked, this, [this] {
        try {
            gridClick();
        } catch (const ELumivista &e) {
            // gridClick showed the label before the failing call, and the exception skips its own
            // hide at the end.
            lblAguarde->hide();
            TLibClient::msgLumivista(e.message());
        }
    });
}

TfPedidoLocal::~TfPedidoLocal()
{
    // Runs before QWidget's destructor deletes the children, so the cards are destroyed while
    // boxContent still exists.
    lstImagens->clear();
}

TdmClient &TfPedidoLocal::catalogo()
{
    // The global catalog module wins; without it a private one is made on first use and kept in
    // FCatalogo for later clicks.
    if (dmClient)
        return *dmClient;
    if (!FCatalogo)
        FCatalogo = std::make_unique<TdmClient>();
    return *FCatalogo;
}

void TfPedidoLocal::Load()
{
    // Rows and cards from the previous search go first, and the content widget shrinks to the
    // emptied cards' height.
    grid->setRowCount(0);
    lstImagens->clear();
    ajustarConteudo();
    // Each row is a string list; value(c) yields an empty string where a row has fewer fields than
    // there are columns.
    const std::vector<QStringList> rows = LocalOrders::listar(DataInicial->date(), DataFinal->date());

    const std::vector<LocalOrders::Coluna> &cols = LocalOrders::colunasLista();
    grid->setColumnCount(int(cols.size()));
    for (int i = 0; i < int(cols.size()); ++i) {
        grid->setHorizontalHeaderItem(i, new QTableWidgetItem(cols[size_t(i)].titulo));
        grid->setColumnWidth(i, cols[size_t(i)].largura);
    }
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(cols.size()); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[size_t(r)].value(c)));
    // Each column at its usual width, wider where its title or a value would be cut ("13/12/20…").
    grid->resizeColumnsToContents();
    // The final width is the largest of the usual width, the content width and the header's hint;
    // for example 80, 95 and 70 give 95.
    for (int i = 0; i < int(cols.size()); ++i)
        grid->setColumnWidth(i, std::max({cols[size_t(i)].largura, grid->columnWidth(i),
                                          grid->horizontalHeader()->sectionSizeHint(i)}));
}

void TfPedidoLocal::gridClick()
{
    lstImagens->clear();
    ajustarConteudo();
    const int row = grid->currentRow();
    // With no rows or no current row, the method ends with the cards already cleared.
    if (grid->rowCount() == 0 || row < 0)
        return;
    lblAguarde->show();
    // repaint paints the label at once, before the synchronous load that follows; update would
    // only schedule a paint for after this method returns.
    lblAguarde->repaint();
    const QTableWidgetItem *idItem = grid->item(row, LocalOrders::kColIdLocal);
    // A missing cell or text that is not a number both give the id 0.
    const int idLocal = idItem ? idItem->text().toInt() : 0;
    lstImagens->setItems(LocalOrders::itensDoPedido(idLocal, catalogo()));
    ajustarConteudo();
    lblAguarde->hide();
}

void TfPedidoLocal::ajustarConteudo()
{
    boxContent->resize(box->viewport()->width(), lstImagens->extentHeight());
}

bool TfPedidoLocal::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the viewport matter here; every event is still passed on to the base class.
    if (watched == box->viewport() && event->type() == QEvent::Resize) {
        lstImagens->relayout();
        ajustarConteudo();
    }
    return QWidget::eventFilter(watched, event);
}
