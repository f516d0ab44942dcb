#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// How many failed logins are tolerated before logins are held back, and for how long.
struct LabThrottleLimits
{
    int accountFailures = 5;   // failed logins for one account code, from anywhere
    int addressFailures = 20;  // failed logins from one client address, for any codes
    int windowSeconds = 900;   // failures older than this (and past their hold) are forgotten
    int firstHoldSeconds = 2;  // the hold after the limit is reached; it doubles with each further failure
    int maxHoldSeconds = 900;
    int trustSeconds = 30 * 86400; // how long an address an account logged in from stays its own
};

// Failed logins per account code and per client address. Once either has failed too often,
// logins for that code (from any address but its own, below) or from that address (for any code)
// are answered 429 with Retry-After until the hold ends, without checking the password: a guesser
// gets a few tries, then one per hold, each hold twice the last. Codes that do not exist are
// counted like codes that do, so the answers tell nothing about which accounts exist. A right
// password clears no count (else every call of the owner would give a guesser fresh tries); it
// makes its address the account's own for a while, which the account's hold then spares: a flood
// of wrong passwords for an account from elsewhere does not keep its owner out. The tables are
// bounded.
class LabThrottle
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    explicit LabThrottle(LabThrottleLimits limits = {}, Now now = [] { return std::chrono::steady_clock::now(); });

    // Seconds until a login for `code` from `address` is checked again; 0: check it now.
    int holdSeconds(const QString &code, const std::string &address);
    void failed(const QString &code, const std::string &address);
    void succeeded(const QString &code, const std::string &address);

    static constexpr size_t kMaxEntries = 100000; // per table

private:
    struct Entry
    {
        int failures = 0;
        TimePoint first;
        TimePoint until;
    };
    template <class Key> int hold(std::map<Key, Entry> &table, const Key &key, TimePoint now);
    template <class Key> void fail(std::map<Key, Entry> &table, const Key &key, int limit, TimePoint now);
    template <class Key> void prune(std::map<Key, Entry> &table, TimePoint now);

    const LabThrottleLimits m_limits;
    const Now m_now;
    std::mutex m_mutex;
    std::map<QString, Entry> m_accounts;
    std::map<std::string, Entry> m_addresses;
    std::map<std::pair<QString, std::string>, TimePoint> m_own; // (code, address) -> trusted until
};
