#pragma once

#include "uSendTypes.h"

#include <QColor>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class TEnviarPedido;
class TFilaEnvioModel;
struct TCargaFila;

// What the pool manager works on: the queue of the run, which owns it (the send queue implements
// this). Every member but carregarFila() is called on the thread of uiContext(), the user-interface
// thread, while the pool manager's thread waits; carregarFila() runs on the pool manager's thread
// (it reads the database and reaches the server, which the user-interface thread never does).
class TPoolManagerHost
{
public:
    // The queue window's displays (buttons shown, status label).
    enum class TDisplay { Running, Paused, Resumed, Ended };
    static QColor corVermelha() { return QColor(255, 0, 0, 255); }
    static QColor corVerde() { return QColor(0, 128, 0, 255); }

    virtual QObject *uiContext() = 0;
    virtual TFilaEnvioModel &model() = 0;
    // The reload request, and the reload from the local database: worked out (any thread), then
    // put in place.
    virtual bool Atualizar() const = 0;
    virtual void setAtualizar(bool v) = 0;
    virtual TCargaFila carregarFila() = 0;
    virtual void aplicarCarga(TCargaFila carga) = 0;
    // The order of this row reached the server whole: its row leaves the queue.
    virtual void pedidoConcluido(int row) = 0;
    virtual void applyDisplay(TDisplay d, int lastSenderRow) = 0;
    // The main window's send indicator.
    virtual void setIndicator(bool on, const QColor &color = {}) = 0;
    virtual bool indicatorOn() const = 0;

protected:
    ~TPoolManagerHost() = default;
};

// The thread that works the send queue for the whole run: it reloads the queue when asked, obeys
// the pause, starts one sender at a time for the first row that may be sent, copies the sender's
// progress into its row four times a second, holds a row that lost its connection for 60 seconds
// (with a countdown in its message, measured on the monotonic clock) and drives the main window's
// send indicator. An order whose attempt ends in an error of its own (seComErro) steps aside with
// its error in view and a back-off of its own (1, 2, 4 … 60 minutes); the rows after it go on.
//
// Every change to the rows, the window's displays and the indicator, and every reload, runs on the
// user-interface thread while this thread waits for it. Its waits end early when something it
// waits for happens (pause, resume, new order, end of a sender, terminate request), so it never
// spins and reacts at once.
struct TProgressoArquivo;
// "Arquivo 3 de 12: 1,2 de 4,0 MB, 11,8 MB/s, 0 s restantes"; empty when no file goes out.
QString textoProgresso(const TProgressoArquivo &p);

class TPoolManager final : public QThread
{
    Q_OBJECT
public:
    // Starts at once, paused or not.
    explicit TPoolManager(TPoolManagerHost &sendManager, bool paused = false);
    ~TPoolManager() override;

    bool Paused() const { return FPaused.load(); }
    void setPaused(bool paused);

    // Asks the loop to end (it interrupts a sender at its next file boundary first).
    void Terminate();
    bool TerminateRequested() const { return FTerminate.load(); }

    // Ends the current wait early; called whenever something the loop watches changes.
    void nudge();
    // "Tentar agora": the row held after a lost connection, or set aside after an error, is tried
    // at the next pass without waiting for its time.
    void tentarAgora();

    // The wait before a row set aside after its n-th error in a row is tried again.
    static qint64 esperaAposFalhasMs(int falhas);

    // The row whose sender progress was copied last (−1 before any).
    int lastSenderRow() const { return FLastRow.load(); }
    // How many passes the loop has made (for tests that must see that a pass changed nothing).
    int passadas() const { return FPassadas.load(); }

    // How long the loop waits between passes that start nothing (a row on hold, a row still in
    // seEnviando). Also the refresh of the hold's countdown.
    static constexpr int kPassoMs = 200;

protected:
    void run() override;

private:
    bool stopScan() const;
    void pauseFor(int ms);
    void ui(const std::function<void()> &work);
    void copyProgress(const TEnviarPedido &sender);
    void updateIndicator(int rows, int sending, int trouble);
    void sendRow(int row);

    TPoolManagerHost &FSendManager;
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FTentarAgora{false};
    std::atomic<bool> FTerminate{false};
    std::atomic<int> FLastRow{-1};
    std::atomic<int> FPassadas{0};
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FWoken = false;
    bool FEmHorario = false; // the last pass found quiet hours that send nothing
};
