#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

namespace async {

namespace detail {
struct TaskState;
}

// A cancellable piece of asynchronous work whose body runs on the main thread. The body does
// not start inside the call that creates the task: it starts as separate main-thread work once
// the current work has finished.
//
// A Task value is a handle: copies refer to the same task, and two handles are equal only when
// they refer to the same task. Letting go of every handle neither cancels nor stops the task.
// Handles are used on the main thread.
class Task {
public:
    // The body receives a handle of its own task, through which it checks for cancellation.
    // Pass it a plain function object that calls a coroutine function with its arguments by
    // value; never a lambda that is itself a coroutine.
    using Body = std::function<QCoro::Task<void>(Task)>;

    static Task start(Body body);

    // Marks the task cancelled at once. A task waiting on a stream is woken as if the stream
    // had ended; anything it receives afterwards is for it to drop. Cancelling twice does
    // nothing more.
    void cancel() const;
    bool isCancelled() const;
    // The body has run to its end.
    bool isFinished() const;

    // For awaitables: `handler` runs once, at the moment the task is cancelled, unless it is
    // cleared first. A task has at most one such handler, the one of the wait it is in.
    void setCancellationHandler(std::function<void()> handler) const;
    void clearCancellationHandler() const;

    friend bool operator==(const Task& a, const Task& b) { return a.m_state == b.m_state; }

private:
    explicit Task(std::shared_ptr<detail::TaskState> state) : m_state(std::move(state)) {}
    static QCoro::Task<void> run(std::shared_ptr<detail::TaskState> state, Body body);

    std::shared_ptr<detail::TaskState> m_state;
};

} // namespace async
