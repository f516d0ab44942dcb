#pragma once

#include <QDateTime>
#include <atomic>
#include <memory>

// Every rule that depends on the passing of time (connection spacing, the send queue's hold,
// the offline session limit) asks this clock, so tests can move time without sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds that only move forward, whatever happens to the date and time of day (the
    // user sets the clock back, daylight saving ends): for measuring waits.
    virtual qint64 monotonicMs() const = 0;
};

// The clock in force: the system clock unless a test installed another one.
QDateTime clockNow();
qint64 clockMonotonicMs();
void setClock(std::shared_ptr<Clock> clock); // nullptr restores the system clock

// A clock that stands still until told to move; for tests and tools. advance() moves both the
// date and time and the monotonic count; set() moves only the date and time (as a user setting
// the system clock does).
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTime());
    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_mono.load(); }
    void set(const QDateTime &t);
    void advance(qint64 msecs);

private:
    mutable std::atomic<qint64> m_msecs;
    std::atomic<qint64> m_mono{1000000};
};

// Date-times as the server and the session file carry them: days since 30 December 1899,
// the fraction being the time of day (local time).
double toDelphiDateTime(const QDateTime &t);
QDateTime fromDelphiDateTime(double d);
