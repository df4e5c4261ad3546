/*
 * Tests the Task handle. The body given to Task::start has not run when start returns, handles
 * compare by identity, and cancel marks the task at once. Cancelling also terminates a stream the
 * task waits on and wakes that wait with the end, and a cancel from another thread is caught. The
 * helpers take shared state by shared_ptr, so the coroutines may outlive the test's locals.
 */
#include "async/AsyncStream.h"
#include "async/Task.h"

#include "support/EventLoop.h"
#include "support/OffMainThread.h"

#include <gtest/gtest.h>

#include <memory>

using async::AsyncStream;
using async::Task;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// Counts its runs in a counter that the test and the coroutine share.
QCoro::Task<void> markRun(Task, std::shared_ptr<int> runs)
{
    ++*runs;
    co_return;
}

// Waits for one value and records whether the wait gave the end instead of a value.
QCoro::Task<void> waitOnce(Task task, std::shared_ptr<AsyncStream<int>> stream, std::shared_ptr<bool> gotEnd)
{
    const std::optional<int> value = co_await stream->next(task);
    *gotEnd = !value.has_value();
}

} // namespace

TEST(Task, BodyRunsAfterTheWorkThatStartedIt)
{
    auto runs = std::make_shared<int>(0);
    const Task task = Task::start([runs](Task self) { return markRun(std::move(self), runs); });
    // The body has not run yet when start returns.
    EXPECT_EQ(*runs, 0);
    EXPECT_FALSE(task.isFinished());
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(*runs, 1);
}

TEST(Task, HandlesCompareByIdentity)
{
    auto runs = std::make_shared<int>(0);
    const Task a = Task::start([runs](Task self) { return markRun(std::move(self), runs); });
    const Task b = Task::start([runs](Task self) { return markRun(std::move(self), runs); });
    const Task copyOfA = a;
    EXPECT_TRUE(a == copyOfA);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(std::optional<Task>(a) != std::optional<Task>(b));
    // Lets both bodies run before the tasks and the counter go away.
    drainEvents();
}

TEST(Task, CancelMarksAtOnceAndWakesAWaiterWithTheEnd)
{
    auto stream = std::make_shared<AsyncStream<int>>();
    auto gotEnd = std::make_shared<bool>(false);
    int terminations = 0;
    stream->continuation().setOnTermination([&] { ++terminations; });
    const Task task = Task::start([stream, gotEnd](Task self) { return waitOnce(std::move(self), stream, gotEnd); });
    drainEvents();
    // The task now waits in next().
    ASSERT_FALSE(task.isFinished());

    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    // Cancelling ran the stream's termination handler at once.
    EXPECT_EQ(terminations, 1);
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(*gotEnd);

    // Neither a second cancel nor dropping the stream may run the handler again.
    task.cancel();
    stream.reset();
    EXPECT_EQ(terminations, 1);
}

TEST(Task, CancelledBeforeItsBodyRanStillRunsItAndItsFirstWaitEnds)
{
    auto stream = std::make_shared<AsyncStream<int>>();
    // Even with a value already buffered, the cancelled task's first wait must give the end, not
    // 1.
    stream->continuation().yield(1);
    auto gotEnd = std::make_shared<bool>(false);
    const Task task = Task::start([stream, gotEnd](Task self) { return waitOnce(std::move(self), stream, gotEnd); });
    task.cancel();
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(*gotEnd);
    EXPECT_TRUE(stream->isTerminated());
}

TEST(TaskDeathTest, CancellingFromAnotherThreadIsCaught)
{
    const Task task = Task::start([](Task) -> QCoro::Task<void> { co_return; });
    testsupport::expectCaughtOffMainThread([task] { task.cancel(); }, "Task::cancel");
    drainEvents();
}
