#include "uBrowser.h"

#include "BrowserLayout.h"
#include "SlideTile.h"
#include "uTools.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

QLabel *counterLabel(QWidget *parent)
{
    auto *l = new QLabel(QStringLiteral("0"), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

} // namespace

TfBrowser::TfBrowser(QWidget *AOwner, const TTamanhos &objTam, const TAcabamento &objAcabamento,
                     const QStringList &objFolders)
    : QWidget(AOwner),
      FTamPadrao(objTam.ID(), objTam.Descricao(), objTam.Tam_Vert(), objTam.Tam_Hor(), objTam.Resolucao(), 8,
                 objTam.TamanhoMaximo1(), objTam.TamanhoMaximo2(), objTam.MargemVertical(),
                 objTam.MargemHorizontal(), objTam.TipoPedido(), objTam.Classe()),
      FAcabamento_Padrao(objAcabamento.ID(), objAcabamento.Acabamento(), QStringLiteral("I")),
      FFolders(objFolders), m_generation(std::make_shared<std::atomic<int>>(0))
{
    setWindowTitle(QStringLiteral("Lumivista - Visualizador de Imagens"));
    setFocusPolicy(Qt::StrongFocus);
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));

    auto *top = new QHBoxLayout;
    m_btnSelectAll = new QPushButton(QStringLiteral("Marcar Tudo"), this);
    m_btnUnselectAll = new QPushButton(QStringLiteral("Cancelar Tudo"), this);
    top->addWidget(m_btnSelectAll);
    top->addWidget(m_btnUnselectAll);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("Arquivos:"), this));
    m_lblQtdArq = counterLabel(this);
    top->addWidget(m_lblQtdArq);
    top->addWidget(new QLabel(QStringLiteral("Selecionados:"), this));
    m_lblQtdSel = counterLabel(this);
    top->addWidget(m_lblQtdSel);
    top->addWidget(new QLabel(QStringLiteral("Cópias:"), this));
    m_lblQtdCopias = counterLabel(this);
    top->addWidget(m_lblQtdCopias);
    top->addStretch();
    m_rendering = new QWidget(this);
    auto *rl = new QHBoxLayout(m_rendering);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *busy = new QProgressBar(m_rendering);
    busy->setRange(0, 0);
    busy->setMaximumWidth(80);
    busy->setTextVisible(false);
    rl->addWidget(busy);
    m_loadProgress = new QLabel(QStringLiteral("0%"), m_rendering);
    rl->addWidget(m_loadProgress);
    top->addWidget(m_rendering);
    m_rendering->hide();

    m_lista = new QScrollArea(this);
    m_lista->setWidgetResizable(false);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->resize(100, 100);
    m_lista->setWidget(m_content);
    m_lista->viewport()->installEventFilter(this);

    auto *bottom = new QHBoxLayout;
    m_btnVoltar = new QPushButton(QStringLiteral("Voltar"), this);
    m_btnAvancar = new QPushButton(QStringLiteral("Avançar"), this);
    bottom->addWidget(m_btnVoltar);
    bottom->addStretch();
    bottom->addWidget(m_btnAvancar);

    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(m_lista, 1);
    v->addLayout(bottom);

    m_lytWait = new QFrame(this);
    m_lytWait->setObjectName(QStringLiteral("lytWait"));
    m_lytWait->setAttribute(Qt::WA_StyledBackground, true);
    m_lytWait->setStyleSheet(QStringLiteral("#lytWait { background: palette(window); border: 1px solid gray; }"));
    auto *wl = new QVBoxLayout(m_lytWait);
    m_lblWaitMsg = new QLabel(QStringLiteral("Aguarde ..."), m_lytWait);
    m_lblWaitMsg->setAlignment(Qt::AlignCenter);
    m_pgbWait = new QProgressBar(m_lytWait);
    m_pgbWait->setRange(0, 100);
    wl->addWidget(m_lblWaitMsg);
    wl->addWidget(m_pgbWait);
    m_lytWait->resize(320, 80);
    m_lytWait->hide();

    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { timerTimer(); });
    connect(m_btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(m_btnUnselectAll, &QPushButton::clicked, this, [this] { btnUnselectAllClick(); });
    connect(m_btnVoltar, &QPushButton::clicked, this, &TfBrowser::voltarClicked);
    connect(m_btnAvancar, &QPushButton::clicked, this, &TfBrowser::avancarClicked);
}

TfBrowser::~TfBrowser()
{
    stopLoading();
}

std::vector<const TSlide *> TfBrowser::slides() const
{
    std::vector<const TSlide *> out;
    for (TSlideTile *t : FList)
        out.push_back(&t->slide());
    return out;
}

QLabel *TfBrowser::makeHeader(const QString &text, int border)
{
    auto *h = new QLabel(text, m_content);
    h->setAlignment(Qt::AlignCenter);
    QFont f = h->font();
    f.setBold(true);
    f.setPointSize(16);
    h->setFont(f);
    h->setStyleSheet(QStringLiteral("background: palette(base); border: %1px solid gray; border-radius: 6px;").arg(border));
    auto *shadow = new QGraphicsDropShadowEffect(h);
    shadow->setBlurRadius(8);
    shadow->setOffset(2, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    h->setGraphicsEffect(shadow);
    h->show();
    m_headers.push_back(h);
    m_items.push_back(h);
    return h;
}

void TfBrowser::Carregar(bool CanCrop)
{
    const QSize s = getBrowserSlideSize();
    m_sw = s.width();
    m_sh = s.height();

    std::vector<QStringList> files;
    int count = 0;
    for (const QString &folder : FFolders) {
        files.push_back(BrowserLayout::pictureFiles(folder));
        count += int(files.back().size());
    }
    m_loaded = true;
    if (count == 0) {
        makeHeader(QStringLiteral("Não foram encontradas imagens."), 2);
        refresh();
        updateContadores();
        return;
    }
    ShowWait(true);
    int k = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        makeHeader(FFolders[int(f)], 3)->setToolTip(FFolders[int(f)]);
        for (const QString &path : files[f]) {
            ++k;
            WaitBar(int(roundEven(double(k) / count * 100)));
            auto *tile = new TSlideTile(m_content, 0, 0, int(m_sw), int(m_sh), FTamPadrao, FAcabamento_Padrao, CanCrop);
            tile->OnSelectSlide = [this](TSlideTile *t, bool sel) { OnSelectSlide(t, sel); };
            tile->onNeedLoad = [this](TSlideTile *t) { requestLoad(t, 1); };
            tile->setFileName(path);
            tile->show();
            FList.push_back(tile);
            m_items.push_back(tile);
        }
    }
    refresh();
    updateContadores();
    ShowWait(false);
    m_timer->start();
}

void TfBrowser::refresh()
{
    if (!m_loaded || m_items.empty())
        return;
    const double Wl = m_lista->viewport()->width();
    std::vector<BrowserLayout::Item> kinds;
    for (QWidget *w : m_items)
        kinds.push_back(qobject_cast<TSlideTile *>(w) ? BrowserLayout::Item::Slide : BrowserLayout::Item::Header);
    const auto places = BrowserLayout::place(Wl, m_sw, m_sh, kinds);
    const BrowserLayout::Columns c = BrowserLayout::columns(Wl, m_sw);
    for (size_t i = 0; i < m_items.size(); ++i) {
        QWidget *w = m_items[i];
        if (kinds[i] == BrowserLayout::Item::Header) {
            w->setGeometry(int(places[i].x()), int(places[i].y()), int(std::max(c.R, m_sw)),
                           int(BrowserLayout::kHeaderHeight));
            // A long folder path shows its end.
            auto *h = static_cast<QLabel *>(w);
            const QString path = h->toolTip();
            if (!path.isEmpty())
                h->setText(h->fontMetrics().elidedText(path, Qt::ElideLeft, h->width() - 16));
        }
        else
            w->move(int(places[i].x()), int(places[i].y()));
    }
    m_content->resize(int(Wl), int(BrowserLayout::contentHeight(Wl, m_sw, m_sh, kinds)));
}

void TfBrowser::updateContadores()
{
    int sel = 0, copias = 0;
    for (TSlideTile *t : FList) {
        if (!t->Selected())
            continue;
        ++sel;
        for (const TPrintSize &e : t->slide().PrintSizes())
            copias += e.Copias();
    }
    m_lblQtdArq->setText(QString::number(FList.size()));
    m_lblQtdSel->setText(QString::number(sel));
    m_lblQtdCopias->setText(QString::number(copias));
}

void TfBrowser::ShowWait(bool show)
{
    m_lista->setEnabled(!show);
    m_btnSelectAll->setEnabled(!show);
    m_btnUnselectAll->setEnabled(!show);
    if (show) {
        m_lblWaitMsg->setText(QStringLiteral("Aguarde ..."));
        m_pgbWait->setValue(0);
        m_lytWait->move((width() - m_lytWait->width()) / 2, (height() - m_lytWait->height()) / 2);
        m_lytWait->raise();
    }
    m_lytWait->setVisible(show);
}

void TfBrowser::WaitBar(int position)
{
    m_pgbWait->setValue(position);
}

void TfBrowser::WaitMessage(const QString &text)
{
    m_lblWaitMsg->setText(text);
}

void TfBrowser::requestLoad(TSlideTile *tile, int priority)
{
    if (tile->Loaded() || tile->property("lvLoading").toBool())
        return;
    tile->setProperty("lvLoading", true);
    ++m_pending;
    const auto gen = m_generation;
    const int myGen = gen->load();
    const QString path = tile->FileName();
    const QSizeF area = tile->imageArea();
    QPointer<TSlideTile> target(tile);
    m_pool.start(
        [this, gen, myGen, path, area, target] {
            if (gen->load() != myGen)
                return;
            const TSlidePicture picture = TSlide::readPicture(path, area, TSlideTile::kImageStroke);
            if (gen->load() != myGen)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, gen, myGen, picture, target] {
                    if (gen->load() != myGen)
                        return;
                    if (target) {
                        target->setProperty("lvLoading", false);
                        target->applyPicture(picture);
                    }
                    pictureLoaded(target, myGen);
                },
                Qt::QueuedConnection);
        },
        priority);
}

void TfBrowser::pictureLoaded(TSlideTile *, int)
{
    --m_pending;
    ++m_done;
    if (m_total > 0)
        m_loadProgress->setText(QString::number(roundEven(std::min(1.0, double(m_done) / m_total) * 100)) + QLatin1Char('%'));
    if (m_pending <= 0) {
        m_pending = 0;
        m_rendering->hide();
        emit loadingFinished();
    }
}

void TfBrowser::timerTimer()
{
    m_timer->stop();
    m_total = 0;
    m_done = 0;
    for (TSlideTile *t : FList)
        if (!t->Loaded())
            ++m_total;
    if (m_total == 0) {
        emit loadingFinished();
        return;
    }
    m_loadProgress->setText(QStringLiteral("0%"));
    m_rendering->show();
    for (TSlideTile *t : FList)
        requestLoad(t, 0);
    if (m_pending == 0) {
        m_rendering->hide();
        emit loadingFinished();
    }
}

void TfBrowser::stopLoading()
{
    m_timer->stop();
    m_generation->fetch_add(1);
    m_pool.clear();
    m_pool.waitForDone();
    m_pending = 0;
    for (TSlideTile *t : FList)
        t->setProperty("lvLoading", false);
    m_rendering->hide();
}

bool TfBrowser::loadingActive() const
{
    return m_pending > 0;
}

void TfBrowser::btnSelectAllClick()
{
    ShowWait(true);
    int k = 0;
    for (TSlideTile *t : FList) {
        t->setSelected(true);
        WaitBar(int(roundEven(double(++k) / double(FList.size()) * 100)));
    }
    ShowWait(false);
    updateContadores();
}

void TfBrowser::btnUnselectAllClick()
{
    ShowWait(true);
    int k = 0;
    for (TSlideTile *t : FList) {
        t->setSelected(false);
        WaitBar(int(roundEven(double(++k) / double(FList.size()) * 100)));
    }
    ShowWait(false);
    updateContadores();
}

void TfBrowser::OnSelectSlide(TSlideTile *, bool)
{
    updateContadores();
}

void TfBrowser::keyReleaseEvent(QKeyEvent *event)
{
    QScrollBar *bar = m_lista->verticalScrollBar();
    int delta = 0;
    switch (event->key()) {
    case Qt::Key_PageUp: delta = -10; break;
    case Qt::Key_PageDown: delta = 10; break;
    case Qt::Key_Up: delta = -1; break;
    case Qt::Key_Down: delta = 1; break;
    default: QWidget::keyReleaseEvent(event); return;
    }
    bar->setValue(bar->value() + delta);
}

bool TfBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lista->viewport() && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}
