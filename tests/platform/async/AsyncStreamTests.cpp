/*
 * Tests the async stream. Values yielded through a continuation must reach a StreamReader in
 * order, whether yielded before reading starts, while reading, or from two threads at once.
 * Letting go of the stream, or cancelling the reading task, must run the termination handler once
 * and drop later values. The tests wait through waitUntil and drainEvents, and most end by
 * cancelling the reader's task.
 */
#include "async/AsyncStream.h"
#include "async/Task.h"

#include "support/EventLoop.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using async::AsyncStream;
using async::Task;
using testsupport::drainEvents;
using testsupport::StreamReader;
using testsupport::waitUntil;

TEST(AsyncStream, DeliversEveryValueInOrderPutBeforeAndWhileReading)
{
    AsyncStream<int> stream;
    const auto continuation = stream.continuation();
    continuation.yield(1);
    continuation.yield(2);
    // Values 1 and 2 are buffered before any reader exists; the reader must still get them first.
    StreamReader<int> reader(std::move(stream));
    continuation.yield(3);
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 3; }));
    continuation.yield(4);
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 4; }));
    EXPECT_EQ(reader.values(), (std::vector<int>{1, 2, 3, 4}));
    // Not ended: the continuation is alive and the stream was never finished.
    EXPECT_FALSE(reader.hasEnded());
    reader.task().cancel();
}

TEST(AsyncStream, ValuesPutFromOtherThreadsAllArriveInTheirOrder)
{
    AsyncStream<int> stream;
    const auto continuation = stream.continuation();
    StreamReader<int> reader(std::move(stream));
    constexpr int perThread = 2000;
    std::thread first([&] {
        for (int i = 0; i < perThread; ++i)
            continuation.yield(i);
    });
    std::thread second([&] {
        for (int i = 0; i < perThread; ++i)
            continuation.yield(perThread + i);
    });
    first.join();
    second.join();
    // Only the total is awaited, because the two threads interleave their values arbitrarily.
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 2 * perThread; }));

    // Each producer's values keep their order among the other's.
    std::vector<int> fromFirst, fromSecond;
    // The value ranges tell the producers apart: 0..1999 came from the first thread, 2000..3999
    // from the second.
    for (int v : reader.values())
        (v < perThread ? fromFirst : fromSecond).push_back(v);
    ASSERT_EQ(fromFirst.size(), static_cast<std::size_t>(perThread));
    for (int i = 0; i < perThread; ++i) {
        EXPECT_EQ(fromFirst[i], i);
        EXPECT_EQ(fromSecond[i], perThread + i);
    }
    reader.task().cancel();
}

TEST(AsyncStream, TerminationHandlerRunsOnceWhenTheConsumerLetsGo)
{
    int terminations = 0;
    std::optional<AsyncStream<int>::Continuation> continuation;
    {
        AsyncStream<int> stream;
        continuation = stream.continuation();
        continuation->setOnTermination([&] { ++terminations; });
        // Moving hands the stream to `movedTo`; the handler must not run for the moved-from
        // object, but only when `movedTo` leaves the scope.
        AsyncStream<int> movedTo = std::move(stream);
        EXPECT_EQ(terminations, 0);
    }
    EXPECT_EQ(terminations, 1);
    // The continuation outlives the stream and reports its end.
    EXPECT_TRUE(continuation->isTerminated());

    // A handler set after the end runs at once.
    int late = 0;
    continuation->setOnTermination([&] { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_EQ(terminations, 1);
}

TEST(AsyncStream, CancellingTheReadingTaskTerminatesTheStreamAndDiscardsLaterValues)
{
    AsyncStream<int> stream;
    const auto continuation = stream.continuation();
    int terminations = 0;
    continuation.setOnTermination([&] { ++terminations; });
    StreamReader<int> reader(std::move(stream));
    continuation.yield(1);
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));

    reader.task().cancel();
    // The handler has already run when cancel returns.
    EXPECT_EQ(terminations, 1);
    // A value yielded after termination must never reach the reader.
    continuation.yield(2);
    ASSERT_TRUE(waitUntil([&] { return reader.hasEnded(); }));
    // Runs any queued delivery, so a late value would show up before the check.
    drainEvents();
    EXPECT_EQ(reader.values(), std::vector<int>{1});
    EXPECT_EQ(terminations, 1);
}

TEST(AsyncStream, ValueAlreadyHandedOverIsNotDeliveredToACancelledTask)
{
    AsyncStream<int> stream;
    const auto continuation = stream.continuation();
    StreamReader<int> reader(std::move(stream));
    drainEvents(); // the reader now waits

    continuation.yield(1); // its wake-up is queued, not run
    // Cancelling between the hand-over and the wake-up must drop the value that was handed over.
    reader.task().cancel();
    ASSERT_TRUE(waitUntil([&] { return reader.hasEnded(); }));
    EXPECT_TRUE(reader.values().empty());
}
