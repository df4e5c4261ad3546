#include "foundation/ExponentialBackoff.h"
#include "foundation/NetworkReachability.h"
#include "foundation/RetryBackoff.h"

#include "support/EventLoop.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace foundation;
using namespace std::chrono_literals;
using testsupport::drainEvents;
using testsupport::ManualClock;
using testsupport::waitUntil;

TEST(ExponentialBackoffTest, GrowsByTheFactorUpToTheCapAndStartsOverAfterReset)
{
    ExponentialBackoff backoff({1000ms, 1.5, 60000ms, 0.0});
    std::vector<long long> delays;
    for (int i = 0; i < 14; ++i)
        delays.push_back(backoff.nextDelay().count());
    const std::vector<long long> expected{1000,  1500,  2250,  3375,  5063,  7594,  11391,
                                          17086, 25629, 38443, 57665, 60000, 60000, 60000};
    EXPECT_EQ(delays, expected);

    backoff.reset();
    EXPECT_EQ(backoff.nextDelay(), 1000ms);
}

TEST(ExponentialBackoffTest, JitterStaysWithinItsShareAndUnderTheCap)
{
    struct Case {
        double random;
        long long first;
        long long atCap;
    };
    // jitter 0.5: the first wait lies in 500..1500 ms, a capped one in 30..60 s.
    for (const Case c : {Case{0.0, 500, 30000}, Case{0.5, 1000, 60000}, Case{0.999999, 1500, 60000}}) {
        ExponentialBackoff backoff({1000ms, 1.5, 60000ms, 0.5}, [&] { return c.random; });
        EXPECT_EQ(backoff.nextDelay().count(), c.first) << c.random;
        for (int i = 0; i < 20; ++i)
            backoff.nextDelay();
        EXPECT_EQ(backoff.nextDelay().count(), c.atCap) << c.random;
    }
}

TEST(ExponentialBackoffTest, AWaitAtTheMaximumStaysThereUntilAReset)
{
    ExponentialBackoff backoff({1000ms, 1.5, 60000ms, 0.0});
    backoff.nextDelay();
    backoff.toMaximum();
    EXPECT_EQ(backoff.nextDelay(), 60000ms);
    EXPECT_EQ(backoff.nextDelay(), 60000ms);
    backoff.reset();
    EXPECT_EQ(backoff.nextDelay(), 1000ms);
}

namespace {

// Starts a wait of `backoff`; `woken` holds what it returned once it is over.
QCoro::Task<void> startWait(RetryBackoff& backoff, RetryBackoff::Wake wake, std::optional<bool>& woken)
{
    woken = co_await backoff.wait(wake);
}

} // namespace

// The retries' waits double from the first up to the longest, and a wait is over once the clock
// has moved on by all of it, not before.
TEST(RetryBackoffTest, WaitsDoubleUpToTheLongestAndLastTheirWholeDelay)
{
    ManualClock clock;
    RetryBackoff backoff(1000ms, 5000ms, clock);
    std::vector<long long> delays;
    for (int i = 0; i < 5; ++i) {
        std::optional<bool> woken;
        QCoro::Task<void> wait = startWait(backoff, RetryBackoff::Wake::AfterDelay, woken);
        ASSERT_TRUE(clock.nextDue());
        const std::chrono::milliseconds delay = *clock.nextDue();
        delays.push_back(delay.count());
        clock.advance(delay - 1ms);
        drainEvents();
        EXPECT_FALSE(woken) << "wait " << i;
        clock.advance(1ms);
        EXPECT_TRUE(waitUntil([&] { return woken.has_value(); })) << "wait " << i;
        EXPECT_EQ(woken, std::optional(false)) << "wait " << i;
    }
    EXPECT_EQ(delays, (std::vector<long long>{1000, 2000, 4000, 5000, 5000}));
}

// Only a wait that asks to be woken ends early when the network comes back; the one after it
// is still longer.
TEST(RetryBackoffTest, TheNetworkComingBackEndsOnlyAWaitThatAsksForIt)
{
    ManualClock clock;
    NetworkReachability& network = NetworkReachability::shared();
    RetryBackoff backoff(1h, 4h, clock);

    std::optional<bool> woken;
    QCoro::Task<void> first = startWait(backoff, RetryBackoff::Wake::WhenNetworkComesBack, woken);
    network.report(false);
    network.report(true);
    EXPECT_TRUE(waitUntil([&] { return woken.has_value(); }));
    EXPECT_EQ(woken, std::optional(true));
    EXPECT_FALSE(clock.nextDue()) << "the woken wait left its timer armed";

    std::optional<bool> notWoken;
    QCoro::Task<void> second = startWait(backoff, RetryBackoff::Wake::AfterDelay, notWoken);
    network.report(false);
    network.report(true);
    drainEvents();
    EXPECT_FALSE(notWoken);
    EXPECT_EQ(clock.nextDue(), std::optional(std::chrono::milliseconds(2h)));
    clock.advance(2h);
    EXPECT_TRUE(waitUntil([&] { return notWoken.has_value(); }));
    EXPECT_EQ(notWoken, std::optional(false));
}
