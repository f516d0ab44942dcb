/*
 * Keeps one replaceable clock for the whole process behind a mutex, falling back to the system
 * clock when none is installed, and converts date-times to and from the day-count format with a
 * fractional time of day.
 */
#include "Clock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <cmath>

namespace {

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return systemMonotonicMs(); }
    static qint64 systemMonotonicMs()
    {
        // Starts on the first call, so the system monotonic count is measured from the first use,
        // not from process start.
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    }
};

QMutex g_mutex;
std::shared_ptr<Clock> g_clock;

const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

QDateTime clockNow()
{
    // The pointer is copied under the lock and the clock is called outside it, so a concurrent
    // setClock cannot destroy the clock during the call.
    std::shared_ptr<Clock> c;
    {
        QMutexLocker lock(&g_mutex);
        c = g_clock;
    }
    return c ? c->now() : QDateTime::currentDateTime();
}

qint64 clockMonotonicMs()
{
    std::shared_ptr<Clock> c;
    {
        QMutexLocker lock(&g_mutex);
        c = g_clock;
    }
    return c ? c->monotonicMs() : SystemClock::systemMonotonicMs();
}

void setClock(std::shared_ptr<Clock> clock)
{
    QMutexLocker lock(&g_mutex);
    g_clock = std::move(clock);
}

ManualClock::ManualClock(QDateTime start) : m_msecs(start.toMSecsSinceEpoch()) {}

QDateTime ManualClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_msecs.load());
}

void ManualClock::set(const QDateTime &t)
{
    m_msecs.store(t.toMSecsSinceEpoch());
}

void ManualClock::advance(qint64 msecs)
{
    m_msecs.fetch_add(msecs);
    m_mono.fetch_add(msecs);
}

double toDelphiDateTime(const QDateTime &t)
{
    if (!t.isValid())
        return 0.0;
    const QDateTime local = t.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double frac = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Days before the epoch count the time of day away from zero, as the format does.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDelphiDateTime(double d)
{
    if (!std::isfinite(d))
        return {};
    const double whole = std::trunc(d);
    const double frac = std::fabs(d - whole);
    qint64 ms = std::llround(frac * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    // For example, 0.9999999999 rounds to 86400000 ms, which becomes day 1 at 00:00.
    if (ms >= 86400000) { // rounding reached midnight
        ms -= 86400000;
        days += d >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}
