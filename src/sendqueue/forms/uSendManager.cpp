/*
 * Builds the send queue's window around a TSendQueue that it creates and owns. The queue's hooks
 * route messages, fatal failures, window requests and notices back here, and the queue's model
 * feeds the table and the two progress lines under it. The buttons and the Delete shortcut call
 * the queue directly. Deletion does its server work on a worker through runAside and then applies
 * the reloaded queue on the interface thread. The pool manager starts on the first tick of a 500
 * ms timer, which then stops itself; the destructor stops that timer and shuts the queue down.
 */
#include "uSendManager.h"

#include "LvError.h"
#include "uDialogs.h"
#include "uFormHelpers.h"
#include "uLibClient.h"
#include "uSendQueue.h"
#include "uStyle.h"
#include "RunAside.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Makes a bold, 32-pixel-high toolbar button. Only the icon's name is stored here; the pixmap is
// set later, in the followStyle callback.
QPushButton *toolButton(const QString &name, const QString &text, const QString &icon, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFixedHeight(32);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    b->setProperty("icone", icon); // loaded in the style's colour (followStyle below)
    return b;
}

} // namespace

TfSendManager::TfSendManager(Services services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      m_services(std::move(services)), FQueue(std::make_unique<TSendQueue>())
{
    setObjectName(QStringLiteral("fSendManager"));
    setWindowTitle(QStringLiteral("Lumivista - Serviço de Envio de Pedidos"));

    // The hooks are installed before Timer1Timer starts the pool manager, so the queue has them
    // from its first reload.
    TSendQueue::Hooks hooks;
    hooks.showMessage = [](const QString &m) { TLibClient::msgLumivista(m); };
    hooks.terminateApplication = [this] {
        // With no terminate service given, it quits the event loop instead, so a fatal database
        // failure still ends the run.
        if (m_services.terminateApplication)
            m_services.terminateApplication();
        else
            QCoreApplication::quit();
    };
    hooks.showWindow = [this] { showQueue(); };
    hooks.notice = [this](const QString &m) { mostrarAviso(m); };
    FQueue->setHooks(std::move(hooks));

    auto *panToolbar = new QWidget(this);
    panToolbar->setObjectName(QStringLiteral("panToolbar"));
    panToolbar->setFixedHeight(36);
    auto *tb = new QHBoxLayout(panToolbar);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(4);
    auto *imgLogo = new QLabel(panToolbar);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(114, 36);
    imgLogo->setScaledContents(true);
    tb->addWidget(imgLogo);
    m_btnEnviar = toolButton(QStringLiteral("btnEnviar"), QStringLiteral("Iniciar"),
                             QStringLiteral("arrow_up"), panToolbar);
    m_btnExcluir = toolButton(QStringLiteral("btnExcluir"), QStringLiteral("Excluir"),
                              QStringLiteral("close"), panToolbar);
    m_btnParar = toolButton(QStringLiteral("btnParar"), QStringLiteral("Parar"),
                            QStringLiteral("dot"), panToolbar);
    tb->addWidget(m_btnEnviar);
    tb->addWidget(m_btnExcluir);
    tb->addWidget(m_btnParar);
    m_btnTentarAgora = toolButton(QStringLiteral("btnTentarAgora"), QStringLiteral("Tentar agora"),
                                  QStringLiteral("arrow_up"), panToolbar);
    m_btnTentarAgora->setToolTip(QStringLiteral("Tenta de novo já os pedidos que esperam por uma nova tentativa"));
    tb->addWidget(m_btnTentarAgora);
    tb->addStretch(1);
    auto *lblSituacao = new QLabel(QStringLiteral("Situação de Envio:"), panToolbar);
    lblSituacao->setObjectName(QStringLiteral("lblSituacao"));
    tb->addWidget(lblSituacao);
    auto *panStatus = new QWidget(panToolbar);
    panStatus->setObjectName(QStringLiteral("panStatus"));
    auto *ps = new QHBoxLayout(panStatus);
    ps->setContentsMargins(4, 0, 4, 0);
    m_lblStatus = new QLabel(QStringLiteral("Status do Serviço"), panStatus);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setAlignment(Qt::AlignCenter);
    QFont sf = m_lblStatus->font();
    sf.setBold(true);
    sf.setPointSize(18);
    m_lblStatus->setFont(sf);
    ps->addWidget(m_lblStatus);
    tb->addWidget(panStatus);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    // The table shows the queue's own model, so its rows follow the queue's reloads without any
    // copying here.
    m_grid->setModel(&FQueue->model());
    m_grid->setAlternatingRowColors(true);
    m_grid->setShowGrid(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setVisible(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(21);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each column's width and visibility come from the model's static column description.
    for (int c = 0; c < kColunasFila; ++c) {
        m_grid->setColumnWidth(c, TFilaEnvioModel::largura(c));
        m_grid->setColumnHidden(c, !TFilaEnvioModel::visivel(c));
    }

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(panToolbar);
    root->addWidget(m_grid, 1);
    m_lblProgresso = new QLabel(this);
    m_lblProgresso->setObjectName(QStringLiteral("lblProgresso"));
    m_lblProgresso->setContentsMargins(6, 2, 6, 2);
    root->addWidget(m_lblProgresso);
    m_lblFila = new QLabel(this);
    m_lblFila->setObjectName(QStringLiteral("lblFila"));
    m_lblFila->setContentsMargins(6, 2, 6, 2);
    root->addWidget(m_lblFila);
    // The file going out: bytes, rate and time left, from the row the sender works on; under it
    // what the whole queue has left.
    auto progresso = [this] {
        const TFilaEnvioModel &m = FQueue->model();
        m_lblFila->setText(textoRestanteFila(m.linhas(), m.bytesRestantesFila(), m.taxa()));
        QString t;
        // When several rows carry progress text, the last one wins: with rows 2 and 5 both
        // sending, row 5 is shown. With none, the label is cleared.
        for (const TLinhaFila &l : FQueue->model().copia())
            if (!l.progresso.isEmpty())
                t = QStringLiteral("Pedido %1: %2 (%3 de %4 arquivos confirmados pelo laboratório); pedido: %5")
                        .arg(l.col[colIdPedido], l.progresso)
                        .arg(l.confirmados)
                        .arg(l.arquivos)
                        .arg(textoRestantePedido(l.bytesRestantes, m.taxa()));
        m_lblProgresso->setText(t);
    };
    // The labels refresh on data changes, resets and removals only; an insertion of rows alone
    // does not update them.
    connect(&FQueue->model(), &QAbstractItemModel::dataChanged, this, progresso);
    connect(&FQueue->model(), &QAbstractItemModel::modelReset, this, progresso);
    connect(&FQueue->model(), &QAbstractItemModel::rowsRemoved, this, progresso);

    // The logo and the toolbar's icons in the style's colours: light ones on the dark style.
    followStyle(this, [this, imgLogo] {
        imgLogo->setPixmap(loadResourceBitmap(styledIconName(QStringLiteral("logo"))));
        // Runs again on every style change, so both the icons and the minimum widths are
        // recomputed for the new palette.
        for (QPushButton *b : {m_btnEnviar, m_btnExcluir, m_btnParar, m_btnTentarAgora}) {
            b->setIcon(QIcon(loadResourceBitmap(styledIconName(b->property("icone").toString()))));
            // 105 wide, or wider when the bold caption and its icon need it ("Tentar agora").
            b->setMinimumWidth(std::max(105, b->sizeHint().width()));
        }
    });

    // From the keyboard: Delete removes the selected order (as "Excluir"), Escape closes the window.
    auto *excluir = new QShortcut(QKeySequence::Delete, m_grid);
    // WidgetShortcut makes Delete act only while the table has focus.
    excluir->setContext(Qt::WidgetShortcut);
    connect(excluir, &QShortcut::activated, this, [this] {
        // Applies the test a click would face, because the shortcut fires even when the button is
        // hidden or disabled.
        if (m_btnExcluir->isVisible() && m_btnExcluir->isEnabled())
            btnExcluirClick();
    });
    closeOnEscape(this);

    connect(m_btnEnviar, &QPushButton::clicked, this, &TfSendManager::btnEnviarClick);
    connect(m_btnExcluir, &QPushButton::clicked, this, &TfSendManager::btnExcluirClick);
    connect(m_btnParar, &QPushButton::clicked, this, &TfSendManager::btnPararClick);
    connect(m_btnTentarAgora, &QPushButton::clicked, this, &TfSendManager::btnTentarAgoraClick);
    // The queue announces state changes through displayChanged, and this window reshows its
    // buttons and status on each one.
    connect(FQueue.get(), &TSendQueue::displayChanged, this, &TfSendManager::refreshDisplay);

    // FormCreate: the queue starts with a reload requested; the pool manager comes half a second
    // later and makes the first reload.
    FQueue->setAtualizar(true);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &TfSendManager::Timer1Timer);
    m_timer->start();
    // Shows the initial state at once, before the queue has emitted any displayChanged.
    refreshDisplay();
}

TfSendManager::~TfSendManager()
{
    // The timer is stopped first, so Timer1Timer cannot start the pool manager while the window is
    // being torn down.
    m_timer->stop();
    // The notice has no parent, so nothing else deletes it.
    delete m_aviso;
    FQueue->shutdown();
}

void TfSendManager::Timer1Timer()
{
    // Stopping the timer on its first tick makes it fire once, so startPoolManager is called a
    // single time.
    m_timer->stop();
    FQueue->startPoolManager();
}

void TfSendManager::refreshDisplay()
{
    // Buttons are shown or hidden, never disabled, by the queue's current state. btnTentarAgora is
    // not touched here and stays visible.
    m_btnEnviar->setVisible(FQueue->iniciarVisivel());
    m_btnExcluir->setVisible(FQueue->excluirVisivel());
    m_btnParar->setVisible(FQueue->pararVisivel());
    m_lblStatus->setText(FQueue->statusText());
}

void TfSendManager::btnEnviarClick()
{
    FQueue->setPaused(false);
}

void TfSendManager::btnPararClick()
{
    FQueue->setPaused(true);
}

void TfSendManager::btnExcluirClick()
{
    // Selection is single-row, so at most one row comes back. The null check covers a view without
    // a selection model.
    const QModelIndexList sel = m_grid->selectionModel() ? m_grid->selectionModel()->selectedRows()
                                                         : QModelIndexList();
    if (sel.isEmpty()) {
        TLibClient::msgLumivista(QStringLiteral("Selecione um pedido antes de continuar"));
        return;
    }
    const int row = sel.first().row();
    // The confirmation is asked only when the model has rows. If it is declined, the worker below
    // still reloads the queue but deletes nothing.
    const bool confirmado = FQueue->model().linhas() > 0 &&
                            confirmOkCancel(QStringLiteral("Deseja excluir o pedido selecionado."), this);
    // The order id and the encad flag (a value above 0 in colIdEncad) are read on the interface
    // thread before the worker runs.
    const int id = FQueue->model().texto(row, colIdPedido).toInt();
    const bool encad = FQueue->model().texto(row, colIdEncad).toInt() > 0;
    // The cancellation and the reload reach the server: on a worker, with the busy cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TCargaFila carga;
    try {
        // Captures by reference. Its result, the freshly loaded queue, arrives in carga only if
        // neither the deletion nor the load threw.
        carga = runAside([&] {
            if (confirmado)
                TSendQueue::excluirPedido(id, encad);
            return FQueue->carregarFila();
        });
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        // ELumivista errors show their own message, and other exceptions show their what() text.
        // The cursor is restored on this path too, before returning.
        const auto *lv = dynamic_cast<const ELumivista *>(&e);
        TLibClient::msgLumivista(lv ? lv->message() : QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
    // The load happened on the worker; applying it to the model is left to the interface thread.
    FQueue->aplicarCarga(std::move(carga));
}

void TfSendManager::btnTentarAgoraClick()
{
    FQueue->tentarAgora();
}

void TfSendManager::mostrarAviso(const QString &texto)
{
    // A short notice in a corner that goes by itself: nothing to click, nothing waits for it.
    if (!m_aviso) {
        // Parentless, so the notice floats on the desktop even while this window is hidden. It is
        // created once and reused.
        m_aviso = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_aviso->setObjectName(QStringLiteral("lblAviso"));
        // Showing the notice does not take focus from the window the user is typing in.
        m_aviso->setAttribute(Qt::WA_ShowWithoutActivating);
        m_aviso->setMargin(10);
        m_avisoTimer = new QTimer(this);
        m_avisoTimer->setSingleShot(true);
        m_avisoTimer->setInterval(4000);
        // The timer hides the notice 4 seconds after it was last started.
        connect(m_avisoTimer, &QTimer::timeout, m_aviso, &QWidget::hide);
    }
    m_aviso->setText(texto);
    m_aviso->adjustSize();
    // The notice sits 16 pixels in from the bottom-right of the primary screen's available area.
    // For example, a 1920x1040 area (right 1919, bottom 1039) and a 300x40 notice give x=1603,
    // y=983. With no primary screen, the notice keeps its previous position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        m_aviso->move(r.right() - m_aviso->width() - 16, r.bottom() - m_aviso->height() - 16);
    }
    m_aviso->show();
    // Restarting the timer means a new notice while one is showing gets a full 4 seconds of its
    // own.
    m_avisoTimer->start();
}

bool TfSendManager::FormClose()
{
    // A running queue never asks; only a paused one does, and answering No keeps the window open.
    if (!FQueue->Paused())
        return true;
    if (!confirmYesNo(QStringLiteral("O envio automático de pedidos está parado. Deseja realmente manter assim ?"),
                      this))
        return false;
    // Kept paused on purpose: the next start begins paused as well.
    try {
        // A failure to record the pause is reported, but the window is still allowed to hide.
        FQueue->manterPausado();
    } catch (const std::exception &e) {
        TLibClient::msgLumivista(QString::fromUtf8(e.what()));
    }
    return true;
}

void TfSendManager::closeEvent(QCloseEvent *event)
{
    // The close is always refused, so the widget is only ever hidden. That hiding is done by hand,
    // after FormClose agrees.
    event->ignore();
    if (!FormClose())
        return;
    hide();
    // Without this service, the window just hides and nothing else is shown.
    if (m_services.showMainWindow)
        m_services.showMainWindow();
}

void TfSendManager::showQueue()
{
    // raise and activateWindow bring the window forward even when it is already visible behind
    // others.
    showMaximized();
    raise();
    activateWindow();
}
