#pragma once

#include "async/AsyncStream.h"
#include "async/Task.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// Reads a stream in a task of its own and keeps every value in order. Cancelling the task
// ends the stream, as a listener task does.
template <typename T> class StreamReader {
public:
    explicit StreamReader(async::AsyncStream<T> stream)
    {
        auto holder = std::make_shared<async::AsyncStream<T>>(std::move(stream));
        m_task = async::Task::start([holder, values = m_values, ended = m_ended](async::Task task) {
            return read(std::move(task), std::move(*holder), values, ended);
        });
    }

    const std::vector<T>& values() const { return *m_values; }
    // The reader's loop has seen the end of the stream.
    bool hasEnded() const { return *m_ended; }
    const async::Task& task() const { return *m_task; }

private:
    static QCoro::Task<void> read(async::Task task, async::AsyncStream<T> stream,
                                  std::shared_ptr<std::vector<T>> values, std::shared_ptr<bool> ended)
    {
        while (auto value = co_await stream.next(task))
            values->push_back(std::move(*value));
        *ended = true;
    }

    std::shared_ptr<std::vector<T>> m_values = std::make_shared<std::vector<T>>();
    std::shared_ptr<bool> m_ended = std::make_shared<bool>(false);
    std::optional<async::Task> m_task;
};

} // namespace testsupport
