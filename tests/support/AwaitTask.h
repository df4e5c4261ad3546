#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>

namespace testsupport {

namespace detail {
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline void waitUntilDone(const bool& done, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        qFatal("A task did not finish within %d ms", timeoutMs);
}
} // namespace detail

// Runs the main-thread event loop until the task has finished, then returns its value or
// rethrows its exception. A task that does not finish in time ends the test program.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 30000)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    detail::capture(std::move(task), &value, &error, &done);
    detail::waitUntilDone(done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 30000)
{
    std::exception_ptr error;
    bool done = false;
    detail::capture(std::move(task), &error, &done);
    detail::waitUntilDone(done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
}

// Runs the task and returns the error it threw, or nothing when it succeeded.
template <typename E, typename T> std::optional<E> awaitError(QCoro::Task<T> task, int timeoutMs = 30000)
{
    try {
        await(std::move(task), timeoutMs);
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace testsupport
