#pragma once

#include <QColor>
#include <QObject>

// What the main window and the configuration window need from the send queue: how many orders
// wait in it, whether one of them is being sent right now, a way to show the queue's window, and
// notices when the count or the send indicator changes. The send queue implements it; until it
// exists the program runs with TEmptySendQueueState.
//
// Everything here is used on the user-interface thread; an implementation whose state changes on
// a worker thread emits its signals from the user-interface thread (or through queued
// connections).
class TSendQueueState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The number of orders in the queue (its rows).
    virtual int pendingCount() const = 0;
    // True when any order in the queue is in the sender state seEnviando.
    virtual bool anySending() const = 0;
    // Shows the send queue's window without waiting for it.
    virtual void showSendManager() = 0;

signals:
    // The number of orders in the queue changed.
    void pendingCountChanged(int count);
    // The send indicator: off, or on in a colour (red: trouble or paused with orders waiting,
    // green: an order is being sent).
    void indicatorChanged(bool on, const QColor &color);
};

// A queue that holds nothing and has no window.
class TEmptySendQueueState final : public TSendQueueState
{
    Q_OBJECT
public:
    using TSendQueueState::TSendQueueState;

    int pendingCount() const override { return 0; }
    bool anySending() const override { return false; }
    void showSendManager() override {}
};
