/*
 * Keeps failure streaks per account code and per client address, plus a trust table of (code,
 * address) pairs, all behind one mutex. Each public call reads the injected clock once and hands
 * that moment to the template helpers. failed() extends both streaks. holdSeconds() answers the
 * longer of the two holds, skipping the account's hold for a trusted pair. succeeded() refreshes a
 * pair's trust.
 */
#include "LabThrottle.h"

#include <algorithm>
#include <cmath>

LabThrottle::LabThrottle(LabThrottleLimits limits, Now now) : m_limits(limits), m_now(std::move(now)) {}

template <class Key> int LabThrottle::hold(std::map<Key, Entry> &table, const Key &key, TimePoint now)
{
    const auto it = table.find(key);
    if (it == table.end() || it->second.until <= now)
        return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now).count();
    // Rounds the milliseconds left up to whole seconds: 1500 ms gives 2, exactly 1000 gives 1.
    return int((left + 999) / 1000);
}

template <class Key> void LabThrottle::prune(std::map<Key, Entry> &table, TimePoint now)
{
    // Below kMaxEntries nothing is pruned. At the bound, entries whose hold has ended and whose
    // streak began a window or more ago go first, the same test fail() uses to restart a streak.
    if (table.size() < kMaxEntries)
        return;
    const auto window = std::chrono::seconds(m_limits.windowSeconds);
    for (auto it = table.begin(); it != table.end();)
        it = (it->second.until <= now && it->second.first + window <= now) ? table.erase(it) : std::next(it);
    // Still full of fresh entries: those nearest their end make room (a flood of new keys cannot
    // grow the table without bound).
    while (table.size() >= kMaxEntries) {
        // Evicts the entry whose later of hold end and streak start comes earliest.
        auto oldest = std::min_element(table.begin(), table.end(), [](const auto &a, const auto &b) {
            return std::max(a.second.until, a.second.first) < std::max(b.second.until, b.second.first);
        });
        table.erase(oldest);
    }
}

template <class Key> void LabThrottle::fail(std::map<Key, Entry> &table, const Key &key, int limit, TimePoint now)
{
    auto it = table.find(key);
    if (it == table.end()) {
        prune(table, now);
        it = table.emplace(key, Entry{0, now, now}).first;
    }
    Entry &e = it->second;
    if (e.until <= now && e.first + std::chrono::seconds(m_limits.windowSeconds) <= now)
        e = Entry{0, now, now}; // an old streak is forgotten
    ++e.failures;
    if (e.failures >= limit) {
        // With limit 5 and a first hold of 2 s, the 5th failure holds 2 s, the 6th 4 s and the 7th
        // 8 s, never beyond maxHoldSeconds; doublings stop at 30 before ldexp.
        const int doublings = std::min(e.failures - limit, 30);
        const double seconds =
            std::min(double(m_limits.maxHoldSeconds), double(m_limits.firstHoldSeconds) * std::ldexp(1.0, doublings));
        // max keeps a longer hold already running from being shortened by this one.
        e.until = std::max(e.until, now + std::chrono::milliseconds(qint64(seconds * 1000)));
    }
}

int LabThrottle::holdSeconds(const QString &code, const std::string &address)
{
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_now();
    const auto own = m_own.find({code, address});
    const bool trusted = own != m_own.end() && own->second > now;
    return std::max(trusted ? 0 : hold(m_accounts, code, now), hold(m_addresses, address, now));
}

void LabThrottle::failed(const QString &code, const std::string &address)
{
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_now();
    fail(m_accounts, code, m_limits.accountFailures, now);
    fail(m_addresses, address, m_limits.addressFailures, now);
}

void LabThrottle::succeeded(const QString &code, const std::string &address)
{
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_now();
    const auto key = std::make_pair(code, address);
    // An existing pair needs no room. Otherwise, at the bound, expired trust is dropped first,
    // then the pair whose trust ends soonest.
    if (m_own.size() >= kMaxEntries && !m_own.count(key)) {
        for (auto it = m_own.begin(); it != m_own.end();)
            it = it->second <= now ? m_own.erase(it) : std::next(it);
        if (m_own.size() >= kMaxEntries)
            m_own.erase(std::min_element(m_own.begin(), m_own.end(),
                                         [](const auto &a, const auto &b) { return a.second < b.second; }));
    }
    m_own[key] = now + std::chrono::seconds(m_limits.trustSeconds);
}
