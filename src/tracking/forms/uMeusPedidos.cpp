/*
 * Lists the customer's orders from the server and opens the details of one. btnProcurarClick reads
 * the dates and the session's credentials on the GUI thread, runs the search on a worker through
 * QtConcurrent, and fills the table in the watcher's finished handler back on this widget's
 * thread. GridDblClick opens a TfInfoPedido, filled from the local record matched by the server
 * number or with only that number, and has it show item cards, download binding sheets or show
 * nothing. The counter in busy() keeps the indicator visible while any search or detail load is
 * outstanding.
 */
#include "uMeusPedidos.h"

#include "Clock.h"
#include "LocalOrders.h"
#include "LvError.h"
#include "ServerOrders.h"
#include "uDMClient.h"
#include "uInfoPedido.h"
#include "uLibClient.h"
#include "uSession.h"

#include <QDateEdit>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Carries the worker's outcome back to the GUI thread; erro is non-empty only when an exception
// was caught.
struct ResultadoBusca
{
    ServerOrders::Busca busca;
    QString erro;
};

struct Credenciais
{
    QString user;
    QString password;
};

Credenciais sessao()
{
    // Without a current, authenticated session both strings are empty, and the search still runs
    // with them.
    if (TSession *s = TActiveSession::Current(); s && s->isAuth())
        return {s->User(), s->Password()};
    return {};
}

QDateEdit *dateField(const QString &name, QWidget *parent)
{
    auto *d = new QDateEdit(clockNow().date(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

} // namespace

TfMeusPedidos::TfMeusPedidos(const TTabContext &context, QWidget *parent) : QWidget(parent), FContext(context)
{
    setObjectName(QStringLiteral("TfMeusPedidos"));
    setWindowTitle(QStringLiteral("Resumos dos Pedidos Enviados"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(5, 5, 5, 5);

    panHeader = new QWidget(this);
    panHeader->setObjectName(QStringLiteral("panHeader"));
    panHeader->setFixedHeight(33);
    auto *header = new QHBoxLayout(panHeader);
    header->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("Data Inicial:"), panHeader);
    DataInicial = dateField(QStringLiteral("DataInicial"), panHeader);
    Label2 = new QLabel(QStringLiteral("Data Final:"), panHeader);
    DataFinal = dateField(QStringLiteral("DataFinal"), panHeader);
    btnProcurar = new QPushButton(QStringLiteral("Procurar"), panHeader);
    btnProcurar->setObjectName(QStringLiteral("btnProcurar"));
    AniIndicator = new QProgressBar(panHeader);
    AniIndicator->setObjectName(QStringLiteral("AniIndicator"));
    // A range of 0 to 0 makes the progress bar an indeterminate busy animation.
    AniIndicator->setRange(0, 0);
    AniIndicator->setTextVisible(false);
    AniIndicator->setFixedSize(60, 12);
    AniIndicator->hide();
    header->addWidget(Label1);
    header->addWidget(DataInicial);
    header->addSpacing(10);
    header->addWidget(Label2);
    header->addWidget(DataFinal);
    header->addSpacing(10);
    header->addWidget(btnProcurar);
    header->addStretch(1);
    header->addWidget(AniIndicator);
    main->addWidget(panHeader);

    Grid = new QTableWidget(0, ServerOrders::kColunas, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setAlternatingRowColors(true);
    Grid->setShowGrid(true);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(21);
    Grid->verticalHeader()->setMinimumSectionSize(21);
    // The loop below reads kColunas entries from this array, so its seven entries must cover that
    // count.
    const struct
    {
        const char *name;
        QString title;
        int width;
    } columns[] = {
        {"colID", QStringLiteral("Pedido"), 80},
        {"ColEmissao", QStringLiteral("Emissão"), 120},
        {"colStatus", QStringLiteral("Status"), 100},
        {"colNome", QStringLiteral("Nome Cliente"), 190},
        {"colObs", QStringLiteral("Observações"), 300},
        {"colIdEncad", QStringLiteral("Encadernação"), 100},
        {"colTpEncad", QStringLiteral("Tipo Encadernação"), 100},
    };
    for (int i = 0; i < ServerOrders::kColunas; ++i) {
        auto *h = new QTableWidgetItem(columns[i].title);
        // The column's internal name travels in the header item's UserRole data; the visible text
        // is the title.
        h->setData(Qt::UserRole, QString::fromLatin1(columns[i].name));
        Grid->setHorizontalHeaderItem(i, h);
        Grid->setColumnWidth(i, columns[i].width);
    }
    main->addWidget(Grid, 1);

    connect(btnProcurar, &QPushButton::clicked, this, &TfMeusPedidos::btnProcurarClick);
    // The clicked row and column are dropped; GridDblClick works from the table's current row.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { GridDblClick(); });
}

TfMeusPedidos::~TfMeusPedidos() = default;

void TfMeusPedidos::busy(bool on)
{
    // A counter rather than a flag, so overlapping work keeps the indicator on. A search plus a
    // detail load gives 2; when the search ends, 1 leaves it visible.
    FBusy += on ? 1 : -1;
    AniIndicator->setVisible(FBusy > 0);
}

void TfMeusPedidos::btnProcurarClick()
{
    // Together with the disabled button, this allows only one search at a time.
    if (FSearching)
        return;
    FSearching = true;
    btnProcurar->setEnabled(false);
    busy(true);
    // Credentials and dates are copied here, so the worker lambda touches no widget or session
    // object.
    const Credenciais c = sessao();
    const QDate inicio = DataInicial->date();
    const QDate fim = DataFinal->date();
    auto *watcher = new QFutureWatcher<ResultadoBusca>(this);
    connect(watcher, &QFutureWatcher<ResultadoBusca>::finished, this, [this, watcher] {
        const ResultadoBusca r = watcher->result();
        watcher->deleteLater();
        FSearching = false;
        btnProcurar->setEnabled(true);
        busy(false);
        // An exception message wins over a missing connection, which wins over filling the rows.
        if (!r.erro.isEmpty()) {
            TLibClient::msgLumivista(r.erro);
        } else if (!r.busca.conectado) {
            TLibClient::msgLumivista(ServerOrders::kSemConexao);
        } else {
            // Old items are cleared and the row count reset before one item per cell is created
            // from the result's rows.
            Grid->clearContents();
            Grid->setRowCount(int(r.busca.linhas.size()));
            for (int row = 0; row < Grid->rowCount(); ++row)
                for (int col = 0; col < ServerOrders::kColunas; ++col)
                    Grid->setItem(row, col, new QTableWidgetItem(r.busca.linhas[size_t(row)][col]));
            if (Grid->rowCount() > 0)
                Grid->selectRow(0);
            else
                TLibClient::msgLumivista(ServerOrders::kNenhumPedido);
        }
        // Emitted on every path, including after an error message.
        emit searchFinished();
    });
    watcher->setFuture(QtConcurrent::run([c, inicio, fim] {
        ResultadoBusca r;
        // ELumivista is caught first, so its own message is shown; any other std::exception shows
        // what().
        try {
            r.busca = ServerOrders::buscarMeusPedidos(c.user, c.password, inicio, fim);
        } catch (const ELumivista &e) {
            r.erro = e.message();
        } catch (const std::exception &e) {
            r.erro = QString::fromLocal8Bit(e.what());
        }
        return r;
    }));
}

TdmClient &TfMeusPedidos::catalogo()
{
    // Uses dmClient when it is set; otherwise one private TdmClient is created on the first call
    // and reused afterwards.
    if (dmClient)
        return *dmClient;
    if (!FCatalogo)
        FCatalogo = std::make_unique<TdmClient>();
    return *FCatalogo;
}

TfInfoPedido *TfMeusPedidos::abrirInfo()
{
    auto *info = new TfInfoPedido;
    // With a tab host the details open as a tab; otherwise as a standalone window deleted when
    // closed.
    if (FContext.tabs) {
        FContext.tabs->openFormTab(QStringLiteral("Infomações"), QStringLiteral("folder"), info);
    } else {
        info->setAttribute(Qt::WA_DeleteOnClose);
        info->setWindowTitle(QStringLiteral("Infomações"));
        info->resize(900, 600);
        info->show();
    }
    // FLastInfo is a QPointer, so it becomes null when the details widget is destroyed.
    FLastInfo = info;
    // The indicator runs until the tab's content is placed, or the tab is closed before that.
    auto done = std::make_shared<bool>(false);
    // finish is shared through done, so whichever of contentReady or destroyed comes first turns
    // the indicator off; the second call does nothing. detailReady is emitted only when the
    // content arrives first.
    auto finish = [this, done] {
        if (*done)
            return false;
        *done = true;
        busy(false);
        return true;
    };
    connect(info, &TfInfoPedido::contentReady, this, [this, finish] {
        if (finish())
            emit detailReady();
    });
    connect(info, &QObject::destroyed, this, [finish] { finish(); });
    return info;
}

void TfMeusPedidos::GridDblClick()
{
    const int row = Grid->currentRow();
    if (Grid->rowCount() == 0 || row < 0)
        return;
    auto cell = [&](int col) {
        const QTableWidgetItem *it = Grid->item(row, col);
        return it ? it->text() : QString();
    };
    const QString pedido = cell(ServerOrders::colID);
    const QString tipoEncad = cell(ServerOrders::colTpEncad);
    const bool duas = ServerOrders::fichaDupla(tipoEncad);
    // Cleared so the catch block can tell whether this click already opened a tab.
    FLastInfo = nullptr;

    // Balanced by abrirInfo's finish once a tab opens, or by the explicit busy(false) on paths
    // that open none.
    busy(true);
    try {
        bool ok = false;
        // The number is trimmed first; text that is not a number, or a value of 0 or less, skips
        // the local lookup.
        const int idRemoto = pedido.trimmed().toInt(&ok);
        const std::optional<LocalOrders::PedidoLocal> local =
            ok && idRemoto > 0 ? LocalOrders::porIdRemoto(idRemoto) : std::nullopt;
        const Credenciais c = sessao();
        if (local) {
            TfInfoPedido *info = abrirInfo();
            info->mostrarCabecalho(*local);
            if (local->tipo == QLatin1String("I"))
                info->mostrarItens(local->id, catalogo());
            else if (local->tipo == QLatin1String("E") || local->tipo == QLatin1String("J")
                     || local->tipo == QLatin1String("K"))
                info->baixarFichas(local->idRemoto, duas, c.user, c.password);
            else
                info->semConteudo();
            // Returns with the indicator still on; the tab's contentReady or destruction turns it
            // off.
            return;
        }
        // Without a local record, only rows whose binding number is at least 1 can have sheets.
        if (ServerOrders::numeroEncadernacao(cell(ServerOrders::colIdEncad)) < 1) {
            busy(false);
            TLibClient::msgLumivista(QStringLiteral("Sem informações adicionais para este pedido."));
            return;
        }
        if (!ok) { // a server number that is not a number names no sheet
            busy(false);
            TLibClient::msgLumivista(QStringLiteral("Sem informações adicionais para este pedido."));
            return;
        }
        TfInfoPedido *info = abrirInfo();
        // Only the order number goes into the header, and the client name is blanked.
        info->lblPedido->setText(pedido);
        info->lblNomeCliente->setText(QString());
        info->baixarFichas(idRemoto, duas, c.user, c.password);
    } catch (const ELumivista &e) {
        // Only ELumivista is caught here; other exceptions leave this method.
        if (FLastInfo)
            FLastInfo->semConteudo(); // the tab stays, empty; the indicator stops with it
        else
            busy(false);
        TLibClient::msgLumivista(e.message());
    }
}
