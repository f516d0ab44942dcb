// labserver's hold on failed logins, on a clock the test moves: who is held, for how long, and
// what ends a hold.
#include "LabThrottle.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Fixture
{
    LabThrottle::TimePoint now{};
    LabThrottleLimits limits{3, 6, 900, 2, 60}; // 3 per account, 6 per address, 15 min, 2 s doubling to 60 s; trust 30 days
    LabThrottle throttle{limits, [this] { return now; }};

    void failTimes(int n, const QString &code, const std::string &address)
    {
        for (int i = 0; i < n; ++i)
            throttle.failed(code, address);
    }
};

} // namespace

TEST(LoginThrottle, HoldsAnAccountFromEveryAddressAndAnAddressForEveryAccount)
{
    const struct
    {
        const char *what;
        int failures;               // failures of code "ana" from 10.0.0.1
        int heldAna1, heldAna2;     // hold of "ana" from 10.0.0.1 and from 10.0.0.2
        int heldBia1;               // hold of "bia" from 10.0.0.1
    } cases[] = {
        {"below both limits", 2, 0, 0, 0},
        {"at the account's limit", 3, 2, 2, 0},
        {"each further failure doubles the hold", 5, 8, 8, 0},
        {"at the address's limit too", 6, 16, 16, 2},
        {"the hold stops growing at its maximum", 12, 60, 60, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.failTimes(c.failures, QStringLiteral("ana"), "10.0.0.1");
        EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.1"), c.heldAna1);
        EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.2"), c.heldAna2);
        EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("bia"), "10.0.0.1"), c.heldBia1);
        EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("bia"), "10.0.0.2"), 0);
    }
}

TEST(LoginThrottle, HoldsEndWithTimeAndOldStreaksAreForgotten)
{
    Fixture f;
    f.failTimes(3, QStringLiteral("ana"), "10.0.0.1");
    EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.9"), 2);
    f.now += 1500ms;
    EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.9"), 1) << "Retry-After rounds up";
    f.now += 500ms;
    EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.9"), 0);

    // One more failure inside the window holds again, twice as long.
    f.throttle.failed(QStringLiteral("ana"), "10.0.0.1");
    EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.9"), 4);

    // Past the window (and the hold) the streak starts over.
    f.now += 901s;
    f.failTimes(2, QStringLiteral("ana"), "10.0.0.1");
    EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.9"), 0);
}

TEST(LoginThrottle, ARightPasswordClearsNoCount)
{
    Fixture f;
    // A guesser who also has an account of his own, logging in to it between guesses.
    f.failTimes(3, QStringLiteral("ana"), "10.0.0.1");
    f.failTimes(3, QStringLiteral("bia"), "10.0.0.1");
    f.throttle.succeeded(QStringLiteral("caio"), "10.0.0.1");
    // The owner of an attacked account logging in from home.
    f.throttle.succeeded(QStringLiteral("ana"), "10.0.0.9");
    EXPECT_GT(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.2"), 0) << "the account is still held for others";
    EXPECT_GT(f.throttle.holdSeconds(QStringLiteral("bia"), "10.0.0.2"), 0);
    EXPECT_GT(f.throttle.holdSeconds(QStringLiteral("caio"), "10.0.0.1"), 0) << "the guesser's address is still held";
}

TEST(LoginThrottle, AFloodAgainstAnAccountDoesNotKeepItsOwnerOut)
{
    Fixture f;
    f.throttle.succeeded(QStringLiteral("ana"), "10.0.0.7"); // the owner's usual address
    f.failTimes(5, QStringLiteral("ana"), "10.0.0.66");
    EXPECT_EQ(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.7"), 0);
    EXPECT_GT(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.66"), 0);
    EXPECT_GT(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.8"), 0) << "another address is not the owner's";
    // The owner's address stays its own for a while, not for ever.
    f.now += std::chrono::seconds(f.limits.trustSeconds + 1);
    f.failTimes(3, QStringLiteral("ana"), "10.0.0.66");
    EXPECT_GT(f.throttle.holdSeconds(QStringLiteral("ana"), "10.0.0.7"), 0);
}

TEST(LoginThrottle, AFloodOfNewCodesDoesNotGrowTheTablesWithoutBound)
{
    LabThrottle::TimePoint now{};
    LabThrottle throttle({3, 1000000000, 900, 2, 60, 86400}, [&] { return now; });
    const size_t n = LabThrottle::kMaxEntries + 500;
    for (size_t i = 0; i < n; ++i) {
        throttle.failed(QStringLiteral("c%1").arg(i), "10.0.0.1");
        now += 1ms;
    }
    // The newest streaks are kept, the oldest made room.
    throttle.failed(QStringLiteral("c%1").arg(n - 1), "10.0.0.1");
    throttle.failed(QStringLiteral("c%1").arg(n - 1), "10.0.0.1");
    EXPECT_EQ(throttle.holdSeconds(QStringLiteral("c%1").arg(n - 1), "10.0.0.2"), 2);
    EXPECT_EQ(throttle.holdSeconds(QStringLiteral("c0"), "10.0.0.2"), 0);
}
