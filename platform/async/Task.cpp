/*
 * Runs each task body as a coroutine queued onto the application object, and keeps the state that
 * a task's handles and awaitables share. start makes that state, queues run and returns the handle
 * before the body begins. run awaits the body, logs any exception it throws, then marks the task
 * finished. cancel sets the atomic flag once and runs the single cancellation handler an awaitable
 * installed.
 */
#include "async/Task.h"

#include "foundation/Log.h"
#include "foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>

#include <atomic>
#include <exception>

namespace async {

namespace detail {
struct TaskState {
    std::atomic<bool> isCancelled = false;
    bool isFinished = false;
    std::function<void()> cancellationHandler;
};
} // namespace detail

Task Task::start(Body body)
{
    Task task(std::make_shared<detail::TaskState>());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [state = task.m_state, body = std::move(body)] { run(state, body); },
        Qt::QueuedConnection);
    return task;
}

QCoro::Task<void> Task::run(std::shared_ptr<detail::TaskState> state, Body body)
{
    try {
        co_await body(Task(state));
    } catch (const std::exception& error) {
        qCWarning(foundation::lcApp, "A task ended with an uncaught exception: %s", error.what());
    } catch (...) {
        qCWarning(foundation::lcApp, "A task ended with an uncaught exception");
    }
    state->isFinished = true;
}

void Task::cancel() const
{
    foundation::assertMainThread();
    // exchange returns the earlier value, so a second cancel returns here and never runs a handler
    // again.
    if (m_state->isCancelled.exchange(true))
        return;
    // The handler is taken out and the member cleared before the call, because a moved-from
    // std::function is left in an unspecified state.
    if (auto handler = std::move(m_state->cancellationHandler)) {
        m_state->cancellationHandler = nullptr;
        handler();
    }
}

bool Task::isCancelled() const
{
    return m_state->isCancelled;
}

bool Task::isFinished() const
{
    return m_state->isFinished;
}

void Task::setCancellationHandler(std::function<void()> handler) const
{
    m_state->cancellationHandler = std::move(handler);
}

void Task::clearCancellationHandler() const
{
    m_state->cancellationHandler = nullptr;
}

} // namespace async
