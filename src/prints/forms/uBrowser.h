#pragma once

#include "ThumbnailQueue.h"
#include "uBrowserView.h"
#include "uDMClient.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TSlide;

// The picture browser of the digital-print wizard ("Lumivista - Visualizador de Imagens"): one
// header per folder and one tile per picture in a single view that paints only what is on screen
// (TBrowserView), counters, "Marcar Tudo"/"Cancelar Tudo", "Voltar"/"Avançar". Thumbnails come from
// one source (TThumbnailSource, the decoded file unless another is set) through a queue whose
// worker threads take ticked tiles first, then the ones on screen; this window only places
// finished pictures. A picture that cannot be printed (damaged, empty, too large) shows the
// "no_image" picture, cannot be ticked and is counted under "Recusadas:". The wizard holds the
// browser in its "Seleção" page.
class TfBrowser : public QWidget
{
    Q_OBJECT
public:
    TfBrowser(QWidget *AOwner, const TTamanhos &objTam, const TAcabamento &objAcabamento,
              const QStringList &objFolders);
    ~TfBrowser() override;

    // Where tiles get their pictures; set before Carregar (tests, previews, caches).
    void setThumbnailSource(std::shared_ptr<const TThumbnailSource> source);

    // How a folder's pictures are listed (BrowserLayout::pictureFiles unless a test says
    // otherwise); called on a worker thread.
    using FolderLister = std::function<QStringList(const QString &folder)>;
    void setFolderLister(FolderLister lister);

    // Reads the slide size, lists the folders' pictures and lays out headers and tiles; the
    // tiles on screen load at once, every other one from 500 ms later (or at once through
    // timerTimer()). The folders are read on a worker while the window keeps painting; the
    // counters grow folder by folder.
    void Carregar(bool CanCrop);
    // Lays everything out again for the list's width.
    void refresh();
    void updateContadores();
    void ShowWait(bool show);
    void WaitBar(int position);
    void WaitMessage(const QString &text);
    // The background pass: every tile not yet loaded, in the queue's order; "n%" shows progress.
    void timerTimer();
    // Stops loading (the wizard left the "Seleção" page); waits for the workers.
    void stopLoading();
    bool loadingActive() const;
    void btnSelectAllClick();
    void btnUnselectAllClick();
    // Ticked tiles whose picture has not arrived yet.
    int selectedNotLoaded() const;
    // Runs `then` once every ticked tile has its picture (at once when they all have), showing
    // the wait panel meanwhile; pictures found refused on the way are unticked.
    void whenSelectedLoaded(std::function<void()> then);

    const std::vector<TSlideTile *> &tiles() const { return FList; }
    std::vector<const TSlide *> slides() const;
    const TTamanhos &TamPadrao() const { return FTamPadrao; }
    const TAcabamento &AcabamentoPadrao() const { return FAcabamento_Padrao; }
    TThumbnailQueue *queue() const { return m_queue; }

    QString cNome;
    QString cFone;
    QString FPathRender;

    TBrowserView *lista() const { return m_lista; }
    QLabel *lblQtdArq() const { return m_lblQtdArq; }
    QLabel *lblQtdSel() const { return m_lblQtdSel; }
    QLabel *lblQtdCopias() const { return m_lblQtdCopias; }
    QLabel *lblQtdRecusadas() const { return m_lblQtdRecusadas; }
    QLabel *loadProgress() const { return m_loadProgress; }
    QWidget *rendering() const { return m_rendering; }
    QWidget *lytWait() const { return m_lytWait; }
    QPushButton *btnSelectAll() const { return m_btnSelectAll; }
    QPushButton *btnUnselectAll() const { return m_btnUnselectAll; }
    QPushButton *btnVoltar() const { return m_btnVoltar; }
    QPushButton *btnAvancar() const { return m_btnAvancar; }
    QTimer *timer() const { return m_timer; }
    // Headers in list order ("Não foram encontradas imagens." when nothing was found).
    const std::vector<TBrowserHeader> &headers() const { return m_lista->headers(); }
    QSize slideSize() const { return QSize(int(m_sw), int(m_sh)); }

signals:
    void voltarClicked();
    void avancarClicked();
    // Every thumbnail of the background pass has been placed.
    void loadingFinished();

private:
    void OnSelectSlide(TSlideTile *tile, bool selected);
    void requestLoad(TSlideTile *tile, bool first);
    // Queues the tiles first..last that have no decoded picture, in one go.
    void requestRange(int first, int last);
    // The tiles decoding follows: those on screen and as many again above and below them (every
    // tile while nothing is on screen).
    std::pair<int, int> nearTiles() const;
    void pictureArrived(int index, const TSlidePicture &picture);
    void queueIdle();
    void checkSelectedLoaded();

    std::vector<std::unique_ptr<TSlideTile>> FOwned;
    std::vector<TSlideTile *> FList;
    TTamanhos FTamPadrao;
    TAcabamento FAcabamento_Padrao;
    QStringList FFolders;
    double m_sw = 300, m_sh = 300;
    bool m_loaded = false;

    TThumbnailQueue *m_queue;
    bool m_pass = false; // the background pass is on
    std::function<void()> m_afterSelected;

    TBrowserView *m_lista;
    FolderLister m_lister;
    QLabel *m_lblQtdArq;
    QLabel *m_lblQtdSel;
    QLabel *m_lblQtdCopias;
    QLabel *m_lblQtdRecusadas;
    QWidget *m_rendering;
    QLabel *m_loadProgress;
    QWidget *m_lytWait;
    QLabel *m_lblWaitMsg;
    QProgressBar *m_pgbWait;
    QPushButton *m_btnSelectAll;
    QPushButton *m_btnUnselectAll;
    QPushButton *m_btnVoltar;
    QPushButton *m_btnAvancar;
    QTimer *m_timer;
};
