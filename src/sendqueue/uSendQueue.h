#pragma once

#include "Database.h"
#include "SendQueueState.h"
#include "uFilaEnvio.h"
#include "uPoolManager.h"
#include "uSendTypes.h"

#include <QColor>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <set>

// The send queue of the run: its rows (TFilaEnvioModel), the reload from the local database, the
// completion of pending cancellations, the deletion of an order, the displays of its window and
// the main window's indicator, and the pool manager that works it. It lives on the user-interface
// thread; the window TfSendManager shows it, the main window follows it through TSendQueueState.
//
// The queue holds the orders whose local status is "N" or "X" and whose files all exist, in
// ascending local id.
//
// What the queue still has to send, read from the local database without changing anything: the
// orders waiting and the bytes of their files the laboratory has not confirmed (the connection
// check's estimate of the time the queue needs).
struct TPendenciasEnvio
{
    int pedidos = 0;
    qint64 bytes = 0;
};
TPendenciasEnvio pendenciasEnvio();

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
        std::function<void(const QString &)> notice;         // a short notice that does not wait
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

    // Rebuilds the rows from the local database (after completing pending cancellations): the
    // work of carregarFila() and aplicarCarga() in one, on the calling thread.
    void loadFilaEnvio();
    // The reload's work, on any thread but the user-interface one: completes pending
    // cancellations (which reaches the server), reads the orders "N" and "X" and checks their
    // files. Clears FAtualizar first, so a new order announced meanwhile asks for another reload.
    TCargaFila carregarFila() override;
    // Puts a reload in place (user-interface thread). A database failure shows "Ocorreu um erro
    // ao abrir o banco de dados." and the error, and ends the application. Every row starts again
    // ("Aguardando ..."), a row set aside after errors keeping their count (its next back-off).
    // Orders new to the queue are announced (notice hook); reports the new count.
    void aplicarCarga(TCargaFila carga) override;
    void pedidoConcluido(int row) override;
    // Appends the order when the files of its items still to send exist; otherwise says so, marks
    // it "C" and adds nothing (items the laboratory already holds need no local copy). Answers
    // whether a row was added. Raises when the order cannot be read.
    bool addPedidoFila(int IdPedido, bool Encadernacao);
    // Orders marked "C": "A" when the server never had them or confirms the cancellation. Quiet.
    void SyncPedidosCancelados();
    // A new order was stored: the pool manager reloads the queue (from any thread).
    void ExiteUmNovoPedido();

    bool Atualizar() const override { return FAtualizar.load(); }
    void setAtualizar(bool v) override;

    // Cancels the order of a row (cancelarPedido of the order store, which may reach the server:
    // call it away from the user-interface thread). Raises on failure.
    void excluirPedido(int row);
    // The same for an order known by its local id and kind.
    static void excluirPedido(int IdPedido, bool Encadernacao);
    // Ends the wait of a row held after a lost connection or set aside after an error.
    void tentarAgora();
    // The last notice given (for tests).
    QString ultimoAviso() const { return FUltimoAviso; }

    // The pool manager: made by startPoolManager (the window does it 500 ms after it is made),
    // running until shutdown. Paused/setPaused do nothing before it exists.
    void startPoolManager();
    TPoolManager *poolManager() const { return FPoolManager.get(); }
    bool Paused() const;
    // Resuming also forgets a pause kept over the end of the program.
    void setPaused(bool paused);
    // The user closes the window keeping the queue paused: the next start begins paused too.
    void manterPausado();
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
    // One order's row, or its missing-file message (marking it "C"); any thread.
    bool carregarPedido(int IdPedido, bool Encadernacao, TCargaFila &carga);

    // The interface thread keeps one database connection while the queue lives (the whole run).
    LocalDatabase::ThreadConnection FKeep;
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
    bool FPrimeiraCarga = true;
    std::set<int> FConhecidos; // local ids the queue has held this run
    QString FUltimoAviso;
};
