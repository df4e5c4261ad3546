/*
 * Checks QuietEventEngine's alarms and task threads. Alarms must fire by due time, whatever order
 * they were set in, and no earlier than asked. Cancel must succeed once, and only while an alarm
 * still waits. Run must hand tasks to the engine's own threads, so that one blocked task does not
 * hold up the next. Results cross threads through a mutex, an atomic or promises, and each wait is
 * capped at ten seconds.
 */
#include "firebase/firestore/grpc/QuietEventEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace firebase::firestore;
using namespace std::chrono_literals;

namespace {

TEST(QuietEventEngineTest, AlarmsRunInTheOrderTheyAreDueAndNotBefore)
{
    QuietEventEngine engine;
    std::mutex mutex;
    std::vector<int> ran;
    std::promise<void> last;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration lastAfter{};
    // The alarms are set in reverse of their due order, so seeing {1, 2, 3} in ran shows that due
    // time decides the order, not call order.
    engine.RunAfter(60ms, [&] {
        std::lock_guard lock(mutex);
        ran.push_back(3);
        lastAfter = std::chrono::steady_clock::now() - started;
        last.set_value();
    });
    engine.RunAfter(20ms, [&] {
        std::lock_guard lock(mutex);
        ran.push_back(2);
    });
    engine.RunAfter(0ms, [&] {
        std::lock_guard lock(mutex);
        ran.push_back(1);
    });
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // The time is measured from before the first RunAfter, so this shows the 60 ms alarm did not
    // fire early.
    EXPECT_GE(lastAfter, 60ms);
}

TEST(QuietEventEngineTest, ACancelledAlarmNeverRunsAndOnlyAWaitingOneCanBeCancelled)
{
    QuietEventEngine engine;
    std::atomic<int> cancelledRuns{0};
    // An hour keeps this alarm waiting for the whole test.
    const auto waiting = engine.RunAfter(std::chrono::hours(1), [&] { ++cancelledRuns; });
    EXPECT_TRUE(engine.Cancel(waiting));
    EXPECT_FALSE(engine.Cancel(waiting));

    std::promise<void> ran;
    const auto due = engine.RunAfter(0ms, [&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    // An alarm that has already run can no longer be cancelled.
    EXPECT_FALSE(engine.Cancel(due));
    EXPECT_EQ(cancelledRuns, 0);
}

TEST(QuietEventEngineTest, TasksRunOnItsOwnThreadsAndABlockedOneHoldsUpNoOther)
{
    QuietEventEngine engine;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::promise<bool> blockedOnWorker;
    engine.Run([&] {
        blockedOnWorker.set_value(engine.IsWorkerThread());
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    std::promise<void> other;
    engine.Run([&] { other.set_value(); });
    // The first task is still blocked on the condition variable at this point, so this task must
    // have run on another worker.
    EXPECT_EQ(other.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(blockedOnWorker.get_future().get());
    EXPECT_FALSE(engine.IsWorkerThread());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    // Frees the blocked task before the test returns.
    released.notify_all();
}

} // namespace
