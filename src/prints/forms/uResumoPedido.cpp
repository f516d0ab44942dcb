/*
 * Implements the order summary. The constructor builds the grid, an observation box capped at
 * kMaxObservacao characters, and a hidden wait panel laid over the body. btnGravarClick checks the
 * selection, creates the order folder, clears the render state of every tile, copies the selected
 * slides and hands them to renderSlides on a QtConcurrent worker; progress reaches the GUI thread
 * through queued calls. renderFinished runs on the GUI thread through the watcher: it writes the
 * file names back to the tiles listed in m_renderTiles, stores the order and closes the tab, or on
 * a stop or error abandons the folder. m_renderFolder names a folder that no stored order owns
 * yet, and the destructor removes it.
 */
#include "uResumoPedido.h"

#include "LvError.h"
#include "NewOrderNotice.h"
#include "SlideTile.h"
#include "uBrowser.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uTools.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

TfResumoPedido::TfResumoPedido(TfBrowser *browser, std::function<void()> closeTab, QWidget *parent)
    : QWidget(parent), m_browser(browser), m_closeTab(std::move(closeTab)),
      m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    setWindowTitle(QStringLiteral("Resumo do Pedido"));
    m_body = new QWidget(this);
    auto *resumo = new QGroupBox(QStringLiteral("Resumo"), m_body);
    m_grid = new QTableWidget(0, 4, resumo);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Tamanho"), QStringLiteral("Papel"),
                                       QStringLiteral("Arquivos"), QStringLiteral("Cópias")});
    m_grid->setAlternatingRowColors(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    auto *resumoLayout = new QVBoxLayout(resumo);
    resumoLayout->addWidget(m_grid);
    m_lblResolucao = new QLabel(resumo);
    m_lblResolucao->setWordWrap(true);
    m_lblResolucao->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    m_lblResolucao->hide();
    resumoLayout->addWidget(m_lblResolucao);
    auto *obsBox = new QGroupBox(QStringLiteral("Observações"), m_body);
    m_obs = new QPlainTextEdit(obsBox);
    m_obs->setTabChangesFocus(true);
    m_obs->setMaximumHeight(90);
    (new QVBoxLayout(obsBox))->addWidget(m_obs);
    // Text beyond kMaxObservacao (162) is cut back. setPlainText fires textChanged again, but on
    // that second pass the text is within the limit and nothing happens; the cursor is then placed
    // at the end.
    connect(m_obs, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = m_obs->toPlainText();
        if (t.size() > kMaxObservacao) {
            m_obs->setPlainText(t.left(kMaxObservacao));
            m_obs->moveCursor(QTextCursor::End);
        }
    });
    m_btnVoltar = new QPushButton(QStringLiteral("Voltar"), m_body);
    m_btnGravar = new QPushButton(QStringLiteral("Enviar"), m_body);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnVoltar);
    buttons->addStretch();
    buttons->addWidget(m_btnGravar);
    auto *bl = new QVBoxLayout(m_body);
    bl->addWidget(resumo, 1);
    bl->addWidget(obsBox);
    bl->addLayout(buttons);
    (new QVBoxLayout(this))->addWidget(m_body);

    // The wait panel is a child of this widget, not of m_body, so it stays usable while the body
    // is disabled; ShowWait positions it by hand.
    m_lytWait = new QFrame(this);
    m_lytWait->setObjectName(QStringLiteral("lytWait"));
    m_lytWait->setAttribute(Qt::WA_StyledBackground, true);
    m_lytWait->setStyleSheet(QStringLiteral("#lytWait { background: palette(window); border: 1px solid gray; }"));
    auto *wl = new QVBoxLayout(m_lytWait);
    m_lblTitle = new QLabel(QStringLiteral("Aguarde ..."), m_lytWait);
    QFont f = m_lblTitle->font();
    f.setBold(true);
    m_lblTitle->setFont(f);
    m_pgbWait = new QProgressBar(m_lytWait);
    m_pgbWait->setRange(0, 100);
    m_lblWaitMsg = new QLabel(m_lytWait);
    m_lblWaitMsg->setWordWrap(true);
    wl->addWidget(m_lblTitle);
    wl->addWidget(m_pgbWait);
    wl->addWidget(m_lblWaitMsg);
    m_lytWait->resize(420, 110);
    m_lytWait->hide();

    connect(m_btnGravar, &QPushButton::clicked, this, [this] { btnGravarClick(); });
    connect(m_btnVoltar, &QPushButton::clicked, this, &TfResumoPedido::voltarClicked);
    // finished is handled on the GUI thread, so renderFinished may touch widgets and tiles.
    connect(&m_watcher, &QFutureWatcher<TRenderOutcome>::finished, this, [this] { renderFinished(); });
}

TfResumoPedido::~TfResumoPedido()
{
    // The tab closed while rendering: the worker stops at the next file; nothing is stored and
    // the files written so far go with their folder.
    m_cancel->store(true);
    // Disconnected before the wait, so the ending worker cannot trigger renderFinished on a widget
    // being destroyed.
    m_watcher.disconnect(this);
    // Blocks until the worker returns, so the folder is not removed while files are still being
    // written into it.
    m_watcher.waitForFinished();
    // A render not yet turned into an order (still running, or its end not yet taken in).
    if (!m_renderFolder.isEmpty())
        removeOrderFolder(m_renderFolder);
}

void TfResumoPedido::setBelowResolution(int count)
{
    m_lblResolucao->setText(belowResolutionText(count));
    // A count of 0 hides the label; any positive count shows the text from belowResolutionText.
    m_lblResolucao->setVisible(count > 0);
}

void TfResumoPedido::fill(const std::vector<TCountSize> &rows)
{
    // Rows are rebuilt from scratch on each call, and the grid takes ownership of each new item.
    m_grid->setRowCount(0);
    for (const TCountSize &r : rows) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        m_grid->setItem(row, 0, new QTableWidgetItem(r.Tamanho));
        m_grid->setItem(row, 1, new QTableWidgetItem(r.Papel));
        m_grid->setItem(row, 2, new QTableWidgetItem(QString::number(r.Arquivos)));
        m_grid->setItem(row, 3, new QTableWidgetItem(QString::number(r.Quantidade)));
    }
}

void TfResumoPedido::ShowWait(bool show)
{
    m_body->setEnabled(!show);
    if (show) {
        m_lblTitle->setText(QStringLiteral("Aguarde ..."));
        m_lblWaitMsg->clear();
        m_pgbWait->setValue(0);
        // The panel is centred on the widget's size at the moment it is shown and raised above the
        // body. Example: an 800x600 widget with the 420x110 panel puts it at (190, 245). Hiding it
        // only re-enables the body.
        m_lytWait->move((width() - m_lytWait->width()) / 2, (height() - m_lytWait->height()) / 2);
        m_lytWait->raise();
    }
    m_lytWait->setVisible(show);
}

void TfResumoPedido::setWaitTitle(const QString &text) { m_lblTitle->setText(text); }
void TfResumoPedido::setWaitMessage(const QString &text) { m_lblWaitMsg->setText(text); }
void TfResumoPedido::setWaitBar(int position) { m_pgbWait->setValue(position); }

void TfResumoPedido::restore()
{
    m_btnGravar->setEnabled(true);
    m_btnVoltar->setEnabled(true);
    ShowWait(false);
}

void TfResumoPedido::btnGravarClick()
{
    // A click while a render is running is ignored, and so is a click when the browser is gone.
    if (!m_browser || m_watcher.isRunning())
        return;
    const std::vector<const TSlide *> all = m_browser->slides();
    const TMinilabCount count = countMinilab(all);
    // With both counts at zero the user is asked to select a picture and nothing else happens.
    if (count.p == 0 && count.q == 0) {
        TLibClient::msgLumivista(QStringLiteral("Selecione uma foto antes de avançar."));
        return;
    }
    bool smallSizeFitIn = false;
    // Declining the minilab question cancels the send. Accepting it sets smallSizeFitIn for every
    // file of this render.
    if (minilabQuestionNeeded(count, all.empty() ? nullptr : all.front())) {
        if (!confirmYesNo(minilabQuestion(), this))
            return;
        smallSizeFitIn = true;
    }

    // Both buttons are disabled before the folder is created, so the wait state covers the whole
    // render.
    m_btnGravar->setEnabled(false);
    m_btnVoltar->setEnabled(false);
    ShowWait(true);
    setWaitTitle(QStringLiteral("Renderizando ..."));
    QString folder;
    try {
        folder = makeOrderFolder();
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
        restore();
        return;
    }
    m_browser->FPathRender = folder;
    // From here until an order is stored, the folder belongs to this widget: abandonRender or the
    // destructor deletes it.
    m_renderFolder = folder;

    // Every selected picture is written again, as it is now: nothing of an earlier attempt counts.
    // The worker gets copies of the slides and never touches the tiles.
    std::vector<TSlide> work;
    m_renderTiles.clear();
    const auto &tiles = m_browser->tiles();
    // The render flag and file names of every tile are cleared, selected or not, so no name from
    // an earlier attempt reaches the stored order.
    for (int i = 0; i < int(tiles.size()); ++i) {
        TSlideTile *t = tiles[size_t(i)];
        t->slide().setRender(false);
        for (int e = 0; e < int(t->slide().PrintSizes().size()); ++e)
            t->slide().PrintSize(e).setFileNameRender(QString());
        if (!t->Selected())
            continue;
        // Loading runs here on the GUI thread, before the worker starts, which is why selection is
        // checked again afterwards.
        if (!t->Loaded())
            t->LoadFile();
        if (!t->Selected())
            continue; // found refused just now
        work.push_back(t->slide());
        // m_renderTiles[k] holds the tile index of work[k]; renderFinished uses it to map the k-th
        // result back to its tile.
        m_renderTiles.push_back(i);
    }
    const int total = count.p + count.q;
    // The flag is reset before the start. The lambda captures its own shared_ptr, so the worker
    // reads the flag without touching this widget.
    m_cancel->store(false);
    const auto cancel = m_cancel;
    // Called on the worker thread, it only posts a queued call, so the label and bar change on the
    // GUI thread; with this as the context object, calls still queued after the widget is gone are
    // dropped.
    auto progress = [this](int percent, const QString &path) {
        QMetaObject::invokeMethod(this, [this, percent, path] {
            setWaitMessage(path);
            setWaitBar(percent);
        }, Qt::QueuedConnection);
    };
    // The slide copies are moved into the task, so the worker never touches the tiles.
    m_watcher.setFuture(QtConcurrent::run([work = std::move(work), folder, smallSizeFitIn, total, cancel, progress] {
        return renderSlides(work, folder, smallSizeFitIn, total, 0, *cancel, progress);
    }));
}

void TfResumoPedido::abandonRender()
{
    removeOrderFolder(m_renderFolder);
    m_renderFolder.clear();
    // Every tile is reset, not only those in m_renderTiles, matching the reset done before the
    // render.
    if (m_browser) {
        for (TSlideTile *t : m_browser->tiles()) {
            t->slide().setRender(false);
            for (int e = 0; e < int(t->slide().PrintSizes().size()); ++e)
                t->slide().PrintSize(e).setFileNameRender(QString());
        }
    }
    m_renderTiles.clear();
}

void TfResumoPedido::renderFinished()
{
    const TRenderOutcome out = m_watcher.result();
    // The worker's messages are shown first, even when the render otherwise succeeded.
    for (const QString &message : out.errors)
        TLibClient::msgLumivista(message);
    // Any stop, including a cancel, or a browser that is gone, discards the folder; only folder
    // and file errors carry a message of their own.
    if (out.stop != TRenderOutcome::Stop::None || !m_browser) {
        if (out.stop == TRenderOutcome::Stop::FolderError || out.stop == TRenderOutcome::Stop::FileError)
            TLibClient::msgLumivista(out.stopMessage);
        abandonRender();
        restore();
        emit gravarFinished(0);
        return;
    }
    const auto &tiles = m_browser->tiles();
    // out.written[i] holds one file name per print size of work[i]. Each stored index is checked
    // against the current tile list, and an empty name leaves that entry without a file.
    for (size_t i = 0; i < m_renderTiles.size() && i < out.written.size(); ++i) {
        const int index = m_renderTiles[i];
        if (index < 0 || index >= int(tiles.size()))
            continue;
        TSlide &slide = tiles[size_t(index)]->slide();
        bool any = false;
        for (size_t e = 0; e < out.written[i].size() && e < slide.PrintSizes().size(); ++e) {
            if (!out.written[i][e].isEmpty()) {
                slide.PrintSize(int(e)).setFileNameRender(out.written[i][e]);
                any = true;
            }
        }
        // A slide counts as rendered when at least one of its sizes got a file.
        if (any)
            slide.setRender(true);
    }
    m_renderTiles.clear();
    setWaitTitle(QStringLiteral("Concluindo ..."));
    int id = 0;
    try {
        // The name, phone and render path come from the browser, and the observation is taken as
        // it is typed now.
        TOrderHeader header{m_browser->cNome, m_browser->cFone, m_obs->toPlainText(), m_browser->FPathRender};
        // A storage failure goes the same way as a stopped render: the folder is removed, the
        // tiles are reset and 0 is signalled.
        id = storeDigitalOrder(header, m_browser->slides());
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
        abandonRender();
        restore();
        emit gravarFinished(0);
        return;
    }
    m_renderFolder.clear(); // the order's now: the send queue takes it from here
    ExiteUmNovoPedido();
    ShowWait(false);
    // The signal goes out before the tab is closed, so listeners get the number while this widget
    // still exists.
    emit gravarFinished(id);
    if (m_closeTab)
        m_closeTab();
}
