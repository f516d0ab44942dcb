#pragma once

#include "OrderRender.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TfBrowser;
class TSlideTile;

// The order summary ("Resumo do Pedido") of the digital-print wizard: the rows per size and paper,
// how many prints have too few pixels for their size, the observation, "Enviar" and "Voltar".
// "Enviar" renders every selected picture afresh, as it is now, into a new order folder on a
// worker thread (the wait panel shows each picture) and stores the order. A render that stops (a
// file that cannot be written, the tab closed meanwhile) or an order that cannot be stored
// removes its folder and stores nothing.
class TfResumoPedido : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxObservacao = 162;

    // closeTab asks the main window to close the wizard's tab.
    TfResumoPedido(TfBrowser *browser, std::function<void()> closeTab, QWidget *parent = nullptr);
    ~TfResumoPedido() override;

    // Fills the grid: "Tamanho", "Papel", "Arquivos", "Cópias".
    void fill(const std::vector<TCountSize> &rows);
    // The warning about prints below the resolution their size needs (hidden for 0).
    void setBelowResolution(int count);
    void btnGravarClick();

    // The wait panel.
    void ShowWait(bool show);
    void setWaitTitle(const QString &text);
    void setWaitMessage(const QString &text);
    void setWaitBar(int position);

    QTableWidget *gridResumo() const { return m_grid; }
    QLabel *lblResolucao() const { return m_lblResolucao; }
    QPlainTextEdit *edtObservacao() const { return m_obs; }
    QPushButton *btnGravar() const { return m_btnGravar; }
    QPushButton *btnVoltar() const { return m_btnVoltar; }
    QWidget *lytWait() const { return m_lytWait; }
    QLabel *lblTitle() const { return m_lblTitle; }
    QLabel *lblWaitMsg() const { return m_lblWaitMsg; }
    QProgressBar *pgbWait() const { return m_pgbWait; }
    bool rendering() const { return m_watcher.isRunning(); }

signals:
    void voltarClicked();
    // "Enviar" ended: the order's number when it was stored, 0 otherwise.
    void gravarFinished(int idPedido);

private:
    void renderFinished();
    void restore();
    // The render did not lead to a stored order: its folder goes, the slides keep no file.
    void abandonRender();

    QPointer<TfBrowser> m_browser;
    std::function<void()> m_closeTab;
    QTableWidget *m_grid;
    QLabel *m_lblResolucao;
    QPlainTextEdit *m_obs;
    QPushButton *m_btnGravar;
    QPushButton *m_btnVoltar;
    QWidget *m_body;
    QWidget *m_lytWait;
    QLabel *m_lblTitle;
    QLabel *m_lblWaitMsg;
    QProgressBar *m_pgbWait;

    std::shared_ptr<std::atomic<bool>> m_cancel;
    QFutureWatcher<TRenderOutcome> m_watcher;
    std::vector<int> m_renderTiles; // the browser's tiles being rendered, by index
    QString m_renderFolder;
};
