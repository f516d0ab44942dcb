#include "uSendManager.h"

#include "LvError.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uSendQueue.h"
#include "uStyle.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QPushButton *toolButton(const QString &name, const QString &text, const QString &icon, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFixedSize(105, 32);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    const QPixmap pm = loadResourceBitmap(icon);
    if (!pm.isNull())
        b->setIcon(QIcon(pm));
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

    TSendQueue::Hooks hooks;
    hooks.showMessage = [](const QString &m) { TLibClient::msgLumivista(m); };
    hooks.terminateApplication = [this] {
        if (m_services.terminateApplication)
            m_services.terminateApplication();
        else
            QCoreApplication::quit();
    };
    hooks.showWindow = [this] { showQueue(); };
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
    imgLogo->setPixmap(loadResourceBitmap(QStringLiteral("logo_black")));
    tb->addWidget(imgLogo);
    m_btnEnviar = toolButton(QStringLiteral("btnEnviar"), QStringLiteral("Iniciar"),
                             QStringLiteral("arrow_up_black"), panToolbar);
    m_btnExcluir = toolButton(QStringLiteral("btnExcluir"), QStringLiteral("Excluir"),
                              QStringLiteral("close_black"), panToolbar);
    m_btnParar = toolButton(QStringLiteral("btnParar"), QStringLiteral("Parar"),
                            QStringLiteral("dot_black"), panToolbar);
    tb->addWidget(m_btnEnviar);
    tb->addWidget(m_btnExcluir);
    tb->addWidget(m_btnParar);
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
    for (int c = 0; c < kColunasFila; ++c) {
        m_grid->setColumnWidth(c, TFilaEnvioModel::largura(c));
        m_grid->setColumnHidden(c, !TFilaEnvioModel::visivel(c));
    }

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(panToolbar);
    root->addWidget(m_grid, 1);

    connect(m_btnEnviar, &QPushButton::clicked, this, &TfSendManager::btnEnviarClick);
    connect(m_btnExcluir, &QPushButton::clicked, this, &TfSendManager::btnExcluirClick);
    connect(m_btnParar, &QPushButton::clicked, this, &TfSendManager::btnPararClick);
    connect(FQueue.get(), &TSendQueue::displayChanged, this, &TfSendManager::refreshDisplay);

    // FormCreate: the queue starts with a reload requested; the pool manager comes half a second
    // later and makes the first reload.
    FQueue->setAtualizar(true);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &TfSendManager::Timer1Timer);
    m_timer->start();
    refreshDisplay();
}

TfSendManager::~TfSendManager()
{
    m_timer->stop();
    FQueue->shutdown();
}

void TfSendManager::Timer1Timer()
{
    m_timer->stop();
    FQueue->startPoolManager();
}

void TfSendManager::refreshDisplay()
{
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
    const QModelIndexList sel = m_grid->selectionModel() ? m_grid->selectionModel()->selectedRows()
                                                         : QModelIndexList();
    if (sel.isEmpty()) {
        TLibClient::msgLumivista(QStringLiteral("Selecione um pedido antes de continuar"));
        return;
    }
    if (FQueue->model().linhas() > 0 &&
        confirmOkCancel(QStringLiteral("Deseja excluir o pedido selecionado."), this)) {
        try {
            FQueue->excluirPedido(sel.first().row());
        } catch (const ELumivista &e) {
            TLibClient::msgLumivista(e.message());
            return;
        } catch (const std::exception &e) {
            TLibClient::msgLumivista(QString::fromUtf8(e.what()));
            return;
        }
    }
    FQueue->loadFilaEnvio();
}

bool TfSendManager::FormClose()
{
    if (FQueue->Paused() &&
        !confirmYesNo(QStringLiteral("O envio automático de pedidos está parado. Deseja realmente manter assim ?"),
                      this))
        return false;
    return true;
}

void TfSendManager::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (!FormClose())
        return;
    hide();
    if (m_services.showMainWindow)
        m_services.showMainWindow();
}

void TfSendManager::showQueue()
{
    showMaximized();
    raise();
    activateWindow();
}
