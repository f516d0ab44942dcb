#pragma once

#include "SendQueueState.h"
#include "uFilaEnvio.h"
#include "uPoolManager.h"
#include "uSendTypes.h"

#include <QColor>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// The send queue of the run: its rows (TFilaEnvioModel), the reload from the local database, the
// completion of pending cancellations, the deletion of an order, the displays of its window and
// the main window's indicator, and the pool manager that works it. It lives on the user-interface
// thread; the window TfSendManager shows it, the main window follows it through TSendQueueState.
//
// The queue holds the orders whose local status is "N" or "X" and whose files all exist, in
// ascending local id.
class TSendQueue : public TSendQueueState, public TPoolManagerHost
{
    Q_OBJECT
public:
    // What the queue asks of the user interface; each has a quiet default (tests fill them in).
    struct Hooks
    {
        std::function<void(const QString &)> showMessage;    // the standard notice
        std::function<void()> terminateApplication;          // after a fatal database failure
        std::function<void()> showWindow;                    // the queue's window
    };

    explicit TSendQueue(QObject *parent = nullptr);
    // Stops the pool manager (see shutdown) and removes the new-order handler.
    ~TSendQueue() override;

    void setHooks(Hooks hooks) { FHooks = std::move(hooks); }
    TFilaEnvioModel &model() override { return FModel; }
    const TFilaEnvioModel &model() const { return FModel; }

    // TSendQueueState.
    int pendingCount() const override { return FModel.linhas(); }
    bool anySending() const override;
    void showSendManager() override;

    // Rebuilds the rows from the local database (after completing pending cancellations). A
    // database failure shows "Ocorreu um erro ao abrir o banco de dados." and the error, and ends
    // the application. Clears FAtualizar in every case; reports the new count.
    void loadFilaEnvio() override;
    // Appends the order when all its files exist; otherwise says so, marks it "C" and adds nothing.
    // Answers whether a row was added. Raises when the order cannot be read.
    bool addPedidoFila(int IdPedido, bool Encadernacao);
    // Orders marked "C": "A" when the server never had them or confirms the cancellation. Quiet.
    void SyncPedidosCancelados();
    // A new order was stored: the pool manager reloads the queue (from any thread).
    void ExiteUmNovoPedido();

    bool Atualizar() const override { return FAtualizar.load(); }
    void setAtualizar(bool v) override;

    // Cancels the order of a row (cancelarPedido of the order store). Raises on failure.
    void excluirPedido(int row);

    // The pool manager: made by startPoolManager (the window does it 500 ms after it is made),
    // running until shutdown. Paused/setPaused do nothing before it exists.
    void startPoolManager();
    TPoolManager *poolManager() const { return FPoolManager.get(); }
    bool Paused() const;
    void setPaused(bool paused);
    // Asks the pool manager to end and waits for it, serving its requests to this thread meanwhile.
    void shutdown();

    // The window's displays (buttons shown, status label) as the pool manager sets them.
    void applyDisplay(TDisplay d, int lastSenderRow) override;
    bool iniciarVisivel() const { return FIniciarVisivel; }
    bool excluirVisivel() const { return FExcluirVisivel; }
    bool pararVisivel() const { return FPararVisivel; }
    QString statusText() const { return FStatusText; }

    // The main window's send indicator.
    void setIndicator(bool on, const QColor &color = {}) override;
    bool indicatorOn() const override { return FIndicatorOn; }
    QColor indicatorColor() const { return FIndicatorColor; }

    // TPoolManagerHost: the pool manager's requests run on this object's thread.
    QObject *uiContext() override { return this; }

signals:
    // Buttons or status label changed.
    void displayChanged();

private:
    void message(const QString &m);

    TFilaEnvioModel FModel;
    Hooks FHooks;
    std::atomic<bool> FAtualizar{true};
    std::unique_ptr<TPoolManager> FPoolManager;
    bool FIniciarVisivel = true;
    bool FExcluirVisivel = true;
    bool FPararVisivel = true;
    QString FStatusText = QStringLiteral("Status do Serviço");
    bool FIndicatorOn = false;
    QColor FIndicatorColor;
    int FLastCount = -1;
};
