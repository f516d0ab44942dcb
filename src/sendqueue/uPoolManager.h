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

// What the pool manager works on: the queue of the run, which owns it (the send queue implements
// this). Every member is called on the thread of uiContext(), the user-interface thread, while the
// pool manager's thread waits.
class TPoolManagerHost
{
public:
    // The queue window's displays (buttons shown, status label).
    enum class TDisplay { Running, Paused, Resumed, Ended };
    static QColor corVermelha() { return QColor(255, 0, 0, 255); }
    static QColor corVerde() { return QColor(0, 128, 0, 255); }

    virtual QObject *uiContext() = 0;
    virtual TFilaEnvioModel &model() = 0;
    // The reload request, and the reload from the local database.
    virtual bool Atualizar() const = 0;
    virtual void setAtualizar(bool v) = 0;
    virtual void loadFilaEnvio() = 0;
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
// (with a countdown in its message) and drives the main window's send indicator.
//
// Every change to the rows, the window's displays and the indicator, and every reload, runs on the
// user-interface thread while this thread waits for it. Its waits end early when something it
// waits for happens (pause, resume, new order, end of a sender, terminate request), so it never
// spins and reacts at once.
class TPoolManager final : public QThread
{
    Q_OBJECT
public:
    // Starts at once, not paused.
    explicit TPoolManager(TPoolManagerHost &sendManager);
    ~TPoolManager() override;

    bool Paused() const { return FPaused.load(); }
    void setPaused(bool paused);

    // Asks the loop to end (it interrupts a sender at its next file boundary first).
    void Terminate();
    bool TerminateRequested() const { return FTerminate.load(); }

    // Ends the current wait early; called whenever something the loop watches changes.
    void nudge();

    // The row whose sender progress was copied last (−1 before any).
    int lastSenderRow() const { return FLastRow.load(); }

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
    std::atomic<bool> FTerminate{false};
    std::atomic<int> FLastRow{-1};
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FWoken = false;
};
