/*
 * Builds the browser window's counters, wait panel and busy indicator, then fills a TBrowserView
 * with one header per folder and one tile per picture. The tiles are owned by FOwned and listed in
 * FList in the same order as the view's tiles. Pictures come from a TThumbnailQueue: the view's
 * visible range, tiles being painted and tiles being ticked all feed it requests keyed by tile
 * index, and the queue's deliver callback hands finished pictures back to pictureArrived. A
 * single-shot timer started by Carregar begins the background pass over the tiles near the screen;
 * m_pass marks it running, and queueIdle ends it and emits loadingFinished. whenSelectedLoaded
 * parks one callback in m_afterSelected, which checkSelectedLoaded runs once every ticked tile is
 * decoded.
 */
#include "uBrowser.h"

#include "BrowserLayout.h"
#include "PictureLoader.h"
#include "RunAside.h"
#include "SlideTile.h"
#include "ThumbnailCache.h"
#include "uTools.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Makes each of the four counters: a bold red label that starts at "0" and is owned by the parent
// widget.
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

// The queue gets at least one worker even when QThread::idealThreadCount reports less than one,
// and it is parented to the window, which deletes it.
TfBrowser::TfBrowser(QWidget *AOwner, const TTamanhos &objTam, const TAcabamento &objAcabamento,
                     const QStringList &objFolders)
    : QWidget(AOwner),
      FTamPadrao(objTam.ID(), objTam.Descricao(), objTam.Tam_Vert(), objTam.Tam_Hor(), objTam.Resolucao(), 8,
                 objTam.TamanhoMaximo1(), objTam.TamanhoMaximo2(), objTam.MargemVertical(),
                 objTam.MargemHorizontal(), objTam.TipoPedido(), objTam.Classe()),
      FAcabamento_Padrao(objAcabamento.ID(), objAcabamento.Acabamento(), QStringLiteral("I")),
      FFolders(objFolders),
      m_queue(new TThumbnailQueue(nullptr, std::max(1, QThread::idealThreadCount()), TSlideTile::kImageStroke, this))
{
    setWindowTitle(QStringLiteral("Lumivista - Visualizador de Imagens"));
    // The default source decodes files through the per-user thumbnail cache; setThumbnailSource
    // replaces it.
    m_queue->setSource(std::make_shared<TDecodedThumbnails>(TThumbnailCache::forUser()));
    // The queue reports the index the request was made with, which pictureArrived uses as an index
    // into FList.
    m_queue->setDeliver([this](int index, const TSlidePicture &picture) { pictureArrived(index, picture); });
    // The idle signal is what lets a running background pass finish.
    connect(m_queue, &TThumbnailQueue::idle, this, [this] { queueIdle(); });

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
    auto *recusadas = new QLabel(QStringLiteral("Recusadas:"), this);
    recusadas->setToolTip(QStringLiteral("Fotos danificadas ou que não podem ser abertas: não podem ser impressas."));
    top->addWidget(recusadas);
    m_lblQtdRecusadas = counterLabel(this);
    top->addWidget(m_lblQtdRecusadas);
    top->addStretch();
    m_rendering = new QWidget(this);
    auto *rl = new QHBoxLayout(m_rendering);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *busy = new QProgressBar(m_rendering);
    // A range of 0..0 turns the bar into an endless busy indicator; the label beside it carries
    // the real percentage.
    busy->setRange(0, 0);
    busy->setMaximumWidth(80);
    busy->setTextVisible(false);
    rl->addWidget(busy);
    m_loadProgress = new QLabel(QStringLiteral("0%"), m_rendering);
    rl->addWidget(m_loadProgress);
    top->addWidget(m_rendering);
    m_rendering->hide();

    m_lista = new TBrowserView(this);
    // Example: with tiles 10..19 on screen, nearTiles gives 0..29, keepOnly drops queued requests
    // outside it, and the range is requested in full during a pass or only 10..19 before one; an
    // empty visible range (last < first) requests nothing.
    connect(m_lista, &TBrowserView::visibleTilesChanged, this, [this](int first, int last) {
        m_queue->setVisible(first, last);
        // Decoding follows the view: what scrolled far away stops waiting, what came near joins
        // (the screen at once, all of it before a worker starts; the rest once the pass is on).
        const auto [lo, hi] = nearTiles();
        m_queue->keepOnly(lo, hi);
        if (m_pass)
            requestRange(lo, hi);
        else if (last >= first)
            requestRange(first, last);
    });
    // A tile painted without a decoded picture is asked for at normal priority, unlike a ticked
    // tile, which goes through prefer.
    connect(m_lista, &TBrowserView::tileNeedsPicture, this, [this](TSlideTile *t) { requestLoad(t, false); });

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

    // The wait panel is a child frame laid over the window and centred by ShowWait, not a separate
    // dialog.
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

    // Single shot, started at the end of Carregar: 500 ms after the tiles appear, timerTimer
    // starts the background pass.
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
    // The timer and the queue are stopped before the view drops its raw tile pointers; FOwned
    // frees the tiles only after this body has run.
    stopLoading();
    m_lista->clear();
}

void TfBrowser::setThumbnailSource(std::shared_ptr<const TThumbnailSource> source)
{
    m_queue->setSource(std::move(source));
}

// The pointers point into tiles owned by FOwned, so they stay valid only as long as the browser
// does.
std::vector<const TSlide *> TfBrowser::slides() const
{
    std::vector<const TSlide *> out;
    out.reserve(FList.size());
    for (TSlideTile *t : FList)
        out.push_back(&t->slide());
    return out;
}

void TfBrowser::setFolderLister(FolderLister lister)
{
    m_lister = std::move(lister);
}

void TfBrowser::Carregar(bool CanCrop)
{
    const QSize s = getBrowserSlideSize();
    m_sw = s.width();
    m_sh = s.height();
    // The limit is configured in megabytes and shifted into bytes: 512 becomes 536870912.
    PictureLoader::setMemoryLimit(qint64(getPictureMemoryLimitMB()) << 20);

    m_loaded = true;
    std::vector<TBrowserView::Item> items;
    ShowWait(true);
    // The folders are read on a worker (a folder on a slow disk or a network share must not
    // freeze the window); each folder's tiles are made here as soon as its list arrives, and the
    // counters follow.
    runAside([&] {
        for (int f = 0; f < FFolders.size(); ++f) {
            const QStringList files = m_lister ? m_lister(FFolders[f]) : BrowserLayout::pictureFiles(FFolders[f]);
            // Each folder's list is read on the worker, and the tiles are made inside
            // onInterfaceThread, so FList, FOwned, the items and the counters change on the
            // window's thread.
            onInterfaceThread([&] {
                // A folder header carries the path both as its text and as its tooltip; the view
                // elides it from the left because the tooltip is set.
                items.push_back(TBrowserView::Item::ofHeader(FFolders[f], FFolders[f]));
                FOwned.reserve(FOwned.size() + size_t(files.size()));
                FList.reserve(FList.size() + size_t(files.size()));
                for (const QString &path : files) {
                    auto tile = std::make_unique<TSlideTile>(s, FTamPadrao, FAcabamento_Padrao, CanCrop);
                    tile->OnSelectSlide = [this](TSlideTile *t, bool sel) { OnSelectSlide(t, sel); };
                    tile->onNeedLoad = [this](TSlideTile *t) { requestLoad(t, true); };
                    tile->onChanged = [this](TSlideTile *t) { m_lista->updateTile(t); };
                    tile->setFileName(path);
                    // FList is pushed in the same order as the tile items, so an index in the
                    // view's tile list is also an index into FList, which pictureArrived relies
                    // on.
                    FList.push_back(tile.get());
                    items.push_back(TBrowserView::Item::ofTile(tile.get()));
                    FOwned.push_back(std::move(tile));
                }
                // With 3 folders, after the second folder 2/3 * 100 = 66.67 rounds to 67.
                WaitBar(int(roundEven(double(f + 1) / FFolders.size() * 100)));
                updateContadores();
            });
        }
    });
    // With no pictures, a single bordered header without a tooltip replaces the folder headers,
    // and the timer is not started, so no background pass runs.
    if (FList.empty()) {
        items.clear();
        items.push_back(TBrowserView::Item::ofHeader(QStringLiteral("Não foram encontradas imagens."), QString(), 2));
        m_lista->setItems(std::move(items), s);
        updateContadores();
        ShowWait(false);
        return;
    }
    m_lista->setItems(std::move(items), s);
    updateContadores();
    ShowWait(false);
    m_timer->start();
}

void TfBrowser::refresh()
{
    if (m_loaded)
        m_lista->relayout();
}

// Every tile is counted under "Recusadas" whether it is ticked or not; copies add up every
// print-size entry of the ticked tiles only, so a ticked tile with entries of 2 and 3 copies adds
// 5.
void TfBrowser::updateContadores()
{
    int sel = 0, copias = 0, recusadas = 0;
    for (TSlideTile *t : FList) {
        if (t->Refused())
            ++recusadas;
        if (!t->Selected())
            continue;
        ++sel;
        for (const TPrintSize &e : t->slide().PrintSizes())
            copias += e.Copias();
    }
    m_lblQtdArq->setText(QString::number(FList.size()));
    m_lblQtdSel->setText(QString::number(sel));
    m_lblQtdCopias->setText(QString::number(copias));
    m_lblQtdRecusadas->setText(QString::number(recusadas));
}

void TfBrowser::ShowWait(bool show)
{
    // Only the list and the two select buttons are disabled; "Voltar" and "Avançar" stay usable.
    m_lista->setEnabled(!show);
    m_btnSelectAll->setEnabled(!show);
    m_btnUnselectAll->setEnabled(!show);
    if (show) {
        m_lblWaitMsg->setText(QStringLiteral("Aguarde ..."));
        m_pgbWait->setValue(0);
        // The panel is centred on the window's current size, for example (240, 260) for an 800x600
        // window.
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

// Extends the visible tiles by their own count on each side and clamps to the list. With an empty
// list this gives {0, -1}, which callers loop over as an empty range.
std::pair<int, int> TfBrowser::nearTiles() const
{
    const int n = int(FList.size());
    const auto [first, last] = m_lista->visibleTiles();
    if (last < first)
        return {0, n - 1}; // nothing on screen (the list is not shown): no window to follow
    const int reach = last - first + 1;
    return {std::max(0, first - reach), std::min(n - 1, last + reach)};
}

void TfBrowser::requestRange(int first, int last)
{
    std::vector<TThumbnailQueue::Request> batch;
    // The range is clamped to FList, and the batch goes to the queue in one add call, even when it
    // is empty.
    for (int i = std::max(0, first); i <= last && i < int(FList.size()); ++i) {
        TSlideTile *t = FList[size_t(i)];
        if (!t->Decoded())
            batch.push_back({i, t->FileName(), t->imageArea()});
    }
    m_queue->add(batch);
}

// With first set the request goes through prefer, ahead of the screen, otherwise through add. The
// index comes from the view's tile order.
void TfBrowser::requestLoad(TSlideTile *tile, bool first)
{
    if (!tile || tile->Decoded())
        return;
    const int index = m_lista->indexOf(tile);
    if (index < 0)
        return;
    if (first)
        m_queue->prefer(index, tile->FileName(), tile->imageArea());
    else
        m_queue->add(index, tile->FileName(), tile->imageArea());
}

void TfBrowser::pictureArrived(int index, const TSlidePicture &picture)
{
    // An index outside FList (for example after the list was cleared) is dropped.
    if (index < 0 || index >= int(FList.size()))
        return;
    TSlideTile *tile = FList[size_t(index)];
    const bool wasDecoded = tile->Decoded();
    tile->applyPicture(picture);
    // The counters are recounted only when this delivery turns a tile that had no decoded picture
    // into a refused one, not on every delivery.
    if (!wasDecoded && tile->Refused())
        updateContadores();
    // Previews do not advance the percentage. The near range is recomputed on each delivery
    // because scrolling moves it: 15 decoded out of 30 near tiles shows "50%".
    if (m_pass && !picture.preview) {
        const auto [lo, hi] = nearTiles();
        int done = 0;
        for (int i = lo; i <= hi; ++i)
            done += FList[size_t(i)]->Decoded() ? 1 : 0;
        m_loadProgress->setText(QString::number(roundEven(double(done) / std::max(1, hi - lo + 1) * 100)) + QLatin1Char('%'));
    }
    if (m_afterSelected)
        checkSelectedLoaded();
}

// The pass ends only when every near tile is decoded; otherwise the next idle signal checks again.
void TfBrowser::queueIdle()
{
    if (!m_pass)
        return;
    const auto [lo, hi] = nearTiles();
    for (int i = lo; i <= hi; ++i)
        if (!FList[size_t(i)]->Decoded())
            return; // some were asked for again and are on their way
    m_pass = false;
    m_rendering->hide();
    emit loadingFinished();
}

void TfBrowser::timerTimer()
{
    // Stopping the timer keeps a pending timeout from starting a second pass when this is called
    // directly.
    m_timer->stop();
    const auto [lo, hi] = nearTiles();
    int left = 0;
    for (int i = lo; i <= hi; ++i)
        left += FList[size_t(i)]->Decoded() ? 0 : 1;
    // When everything near is already decoded, loadingFinished is emitted without showing the busy
    // indicator.
    if (left == 0) {
        emit loadingFinished();
        return;
    }
    m_pass = true;
    m_loadProgress->setText(QStringLiteral("0%"));
    m_rendering->show();
    requestRange(lo, hi);
    // When the queue already reports not busy, the end of the pass is checked at once rather than
    // waiting for an idle signal.
    if (!m_queue->busy())
        queueIdle();
}

void TfBrowser::stopLoading()
{
    m_timer->stop();
    m_queue->stop();
    m_pass = false;
    m_rendering->hide();
    // A pending whenSelectedLoaded callback is dropped without being run, and its wait panel is
    // hidden.
    if (m_afterSelected) {
        m_afterSelected = nullptr;
        ShowWait(false);
    }
}

bool TfBrowser::loadingActive() const
{
    return m_queue->busy();
}

int TfBrowser::selectedNotLoaded() const
{
    int n = 0;
    for (TSlideTile *t : FList)
        if (t->Selected() && !t->Decoded())
            ++n;
    return n;
}

// Only one callback can wait at a time: a second call replaces an earlier one that is still
// pending. Missing pictures are requested ahead of the screen.
void TfBrowser::whenSelectedLoaded(std::function<void()> then)
{
    if (selectedNotLoaded() == 0) {
        then();
        return;
    }
    m_afterSelected = std::move(then);
    ShowWait(true);
    WaitMessage(QStringLiteral("Carregando as fotos selecionadas ..."));
    for (TSlideTile *t : FList)
        if (t->Selected() && !t->Decoded())
            requestLoad(t, true);
}

void TfBrowser::checkSelectedLoaded()
{
    const int total = std::max(1, int(FList.size()));
    const int left = selectedNotLoaded();
    // Progress is measured over all tiles, not just the ticked ones: with 100 tiles and 4 still
    // missing it shows 96%.
    WaitBar(int(roundEven(100.0 * (total - left) / total)));
    if (left > 0)
        return;
    // The callback is moved out and cleared before it runs, so a moved-from std::function is never
    // left in place and the callback itself may call whenSelectedLoaded again.
    auto then = std::move(m_afterSelected);
    m_afterSelected = nullptr;
    ShowWait(false);
    if (then)
        then();
}

// setSelected can request a picture through the tile's onNeedLoad callback. A refused picture
// stays unticked. The bar divides by the list size only inside the loop, so an empty list never
// divides by zero.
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

// Ignores which tile changed and recounts everything.
void TfBrowser::OnSelectSlide(TSlideTile *, bool)
{
    updateContadores();
}
