#pragma once

#include "async/Task.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace async {

// An unbounded asynchronous stream of values, read by one consumer on the main thread.
//
// The producer side, a Continuation, puts values in from any thread; they are kept in order
// and none is dropped until the consumer ends the stream. The consumer ends it by letting go of
// the stream object or when the task that reads it is cancelled; the termination handler then
// runs once, and whatever is put in afterwards is discarded. The producer never finishes a
// stream: only its consumer ends it.
template <typename T> class AsyncStream {
    struct Storage {
        std::mutex mutex;
        std::deque<T> buffer;
        bool isTerminated = false;
        bool isWakeScheduled = false;
        std::coroutine_handle<> waiter;
        std::function<void()> onTermination;
    };

public:
    // The producer side. Copies share the stream; every operation is safe from any thread.
    class Continuation {
    public:
        // Appends `value`, or discards it when the stream has ended.
        void yield(T value) const
        {
            std::lock_guard lock(m_storage->mutex);
            if (m_storage->isTerminated)
                return;
            m_storage->buffer.push_back(std::move(value));
            if (m_storage->waiter && !m_storage->isWakeScheduled) {
                m_storage->isWakeScheduled = true;
                scheduleWake(m_storage);
            }
        }

        // Runs once when the consumer ends the stream; at once when it already has.
        void setOnTermination(std::function<void()> handler) const
        {
            {
                std::lock_guard lock(m_storage->mutex);
                if (!m_storage->isTerminated) {
                    m_storage->onTermination = std::move(handler);
                    return;
                }
            }
            if (handler)
                handler();
        }

        bool isTerminated() const
        {
            std::lock_guard lock(m_storage->mutex);
            return m_storage->isTerminated;
        }

    private:
        friend class AsyncStream;
        explicit Continuation(std::shared_ptr<Storage> storage) : m_storage(std::move(storage)) {}
        std::shared_ptr<Storage> m_storage;
    };

    // What `co_await stream.next(...)` gives: the next value, or nothing when the stream has
    // ended or the reading task was cancelled.
    class NextAwaiter {
    public:
        bool await_ready() const
        {
            if (m_task && m_task->isCancelled())
                return true;
            std::lock_guard lock(m_storage->mutex);
            return m_storage->isTerminated || !m_storage->buffer.empty();
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            {
                std::lock_guard lock(m_storage->mutex);
                if (m_storage->isTerminated || !m_storage->buffer.empty())
                    return false;
                m_storage->waiter = handle;
            }
            if (m_task)
                m_task->setCancellationHandler([storage = m_storage] {
                    terminate(storage);
                    scheduleWake(storage);
                });
            return true;
        }

        std::optional<T> await_resume()
        {
            if (m_task) {
                m_task->clearCancellationHandler();
                if (m_task->isCancelled()) {
                    terminate(m_storage);
                    return std::nullopt;
                }
            }
            std::lock_guard lock(m_storage->mutex);
            if (m_storage->isTerminated || m_storage->buffer.empty())
                return std::nullopt;
            T value = std::move(m_storage->buffer.front());
            m_storage->buffer.pop_front();
            return value;
        }

    private:
        friend class AsyncStream;
        NextAwaiter(std::shared_ptr<Storage> storage, std::optional<Task> task)
            : m_storage(std::move(storage)), m_task(std::move(task))
        {}
        std::shared_ptr<Storage> m_storage;
        std::optional<Task> m_task;
    };

    AsyncStream() : m_storage(std::make_shared<Storage>()) {}
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    AsyncStream(AsyncStream&& other) noexcept : m_storage(std::move(other.m_storage)) {}
    AsyncStream& operator=(AsyncStream&& other) noexcept
    {
        if (this != &other) {
            if (m_storage)
                terminate(m_storage);
            m_storage = std::move(other.m_storage);
        }
        return *this;
    }
    ~AsyncStream()
    {
        if (m_storage)
            terminate(m_storage);
    }

    Continuation continuation() const { return Continuation(m_storage); }

    // Waits for the next value on the main thread. Bound to `task`, the wait ends with nothing
    // as soon as the task is cancelled, and the stream ends with it.
    NextAwaiter next(const Task& task) const { return NextAwaiter(m_storage, task); }
    NextAwaiter next() const { return NextAwaiter(m_storage, std::nullopt); }

    // Ends the stream now, as letting go of it would.
    void terminate() { terminate(m_storage); }
    bool isTerminated() const { return continuation().isTerminated(); }

private:
    static void terminate(const std::shared_ptr<Storage>& storage)
    {
        std::function<void()> handler;
        std::deque<T> dropped;
        {
            std::lock_guard lock(storage->mutex);
            if (storage->isTerminated)
                return;
            storage->isTerminated = true;
            dropped.swap(storage->buffer);
            handler = std::move(storage->onTermination);
            storage->onTermination = nullptr;
        }
        if (handler)
            handler();
    }

    // The consumer is resumed as its own piece of main-thread work, never inside the call that
    // put a value in or cancelled its task.
    static void scheduleWake(std::shared_ptr<Storage> storage)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [storage = std::move(storage)] {
                std::coroutine_handle<> waiter;
                {
                    std::lock_guard lock(storage->mutex);
                    waiter = std::exchange(storage->waiter, {});
                    storage->isWakeScheduled = false;
                }
                if (waiter)
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<Storage> m_storage;
};

} // namespace async
