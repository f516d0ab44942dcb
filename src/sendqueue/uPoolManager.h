#pragma once

#include "uSendTypes.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TSendQueue;
class TEnviarPedido;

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
    explicit TPoolManager(TSendQueue &sendManager);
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

    TSendQueue &FSendManager;
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FTerminate{false};
    std::atomic<int> FLastRow{-1};
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FWoken = false;
};
