#pragma once

#include "uDMClient.h"

#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class TSlideTile;
class TSlide;

// The picture browser of the digital-print wizard ("Lumivista - Visualizador de Imagens"): one
// header per folder and one slide tile per picture, counters, "Marcar Tudo"/"Cancelar Tudo",
// "Voltar"/"Avançar". Thumbnails are decoded on worker threads (shrink-on-load); this window only
// places finished pictures. The wizard holds it in its "Seleção" page.
class TfBrowser : public QWidget
{
    Q_OBJECT
public:
    TfBrowser(QWidget *AOwner, const TTamanhos &objTam, const TAcabamento &objAcabamento,
              const QStringList &objFolders);
    ~TfBrowser() override;

    // Reads the slide size, lists the folders' pictures and lays out headers and tiles; the
    // thumbnails load in the background 500 ms later (or at once through timerTimer()).
    void Carregar(bool CanCrop);
    // Lays everything out again for the list's width.
    void refresh();
    void updateContadores();
    void ShowWait(bool show);
    void WaitBar(int position);
    void WaitMessage(const QString &text);
    // The background loader: every tile not yet loaded, in list order, on worker threads.
    void timerTimer();
    // Stops the background loader (the wizard left the "Seleção" page); waits for the workers.
    void stopLoading();
    bool loadingActive() const;
    void btnSelectAllClick();
    void btnUnselectAllClick();

    const std::vector<TSlideTile *> &tiles() const { return FList; }
    std::vector<const TSlide *> slides() const;
    const TTamanhos &TamPadrao() const { return FTamPadrao; }
    const TAcabamento &AcabamentoPadrao() const { return FAcabamento_Padrao; }

    QString cNome;
    QString cFone;
    QString FPathRender;

    QScrollArea *lista() const { return m_lista; }
    QWidget *listaContent() const { return m_content; }
    QLabel *lblQtdArq() const { return m_lblQtdArq; }
    QLabel *lblQtdSel() const { return m_lblQtdSel; }
    QLabel *lblQtdCopias() const { return m_lblQtdCopias; }
    QLabel *loadProgress() const { return m_loadProgress; }
    QWidget *rendering() const { return m_rendering; }
    QWidget *lytWait() const { return m_lytWait; }
    QPushButton *btnSelectAll() const { return m_btnSelectAll; }
    QPushButton *btnUnselectAll() const { return m_btnUnselectAll; }
    QPushButton *btnVoltar() const { return m_btnVoltar; }
    QPushButton *btnAvancar() const { return m_btnAvancar; }
    QTimer *timer() const { return m_timer; }
    // Headers in list order ("Não foram encontradas imagens." when nothing was found).
    const std::vector<QLabel *> &headers() const { return m_headers; }
    QSize slideSize() const { return QSize(int(m_sw), int(m_sh)); }

signals:
    void voltarClicked();
    void avancarClicked();
    // Every thumbnail of the background pass has been placed.
    void loadingFinished();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnSelectSlide(TSlideTile *tile, bool selected);
    void requestLoad(TSlideTile *tile, int priority);
    void pictureLoaded(TSlideTile *tile, int generation);
    QLabel *makeHeader(const QString &text, int border);

    std::vector<TSlideTile *> FList;
    std::vector<QWidget *> m_items; // headers and tiles in layout order
    std::vector<QLabel *> m_headers;
    TTamanhos FTamPadrao;
    TAcabamento FAcabamento_Padrao;
    QStringList FFolders;
    double m_sw = 300, m_sh = 300;
    bool m_loaded = false;

    QThreadPool m_pool;
    std::shared_ptr<std::atomic<int>> m_generation;
    int m_pending = 0;
    int m_done = 0;
    int m_total = 0;

    QScrollArea *m_lista;
    QWidget *m_content;
    QLabel *m_lblQtdArq;
    QLabel *m_lblQtdSel;
    QLabel *m_lblQtdCopias;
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
