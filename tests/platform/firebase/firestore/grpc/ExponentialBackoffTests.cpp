/*
 * Tests of ExponentialBackoff's delays: growth by the factor up to the cap, jitter from an
 * injected random source, reset, and toMaximum.
 */
#include "firebase/firestore/grpc/ExponentialBackoff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace firebase::firestore;
using namespace std::chrono_literals;

TEST(ExponentialBackoffTest, GrowsByTheFactorUpToTheCapAndStartsOverAfterReset)
{
    ExponentialBackoff backoff({1000ms, 1.5, 60000ms, 0.0});
    std::vector<long long> delays;
    for (int i = 0; i < 14; ++i)
        delays.push_back(backoff.nextDelay().count());
    // Each delay is 1000 × 1.5^n rounded from the exact product, not from the previous rounded
    // delay. 5062.5 gives 5063, and the next is 7593.75, so 7594 rather than 7595. The twelfth,
    // about 86498, is capped to 60000.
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
        // Random 0 gives the lowest wait and 0.5 the unjittered one. At the cap the high end is
        // clamped to 60000.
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
    // toMaximum jumps straight to the cap from any point.
    backoff.toMaximum();
    EXPECT_EQ(backoff.nextDelay(), 60000ms);
    EXPECT_EQ(backoff.nextDelay(), 60000ms);
    backoff.reset();
    EXPECT_EQ(backoff.nextDelay(), 1000ms);
}
