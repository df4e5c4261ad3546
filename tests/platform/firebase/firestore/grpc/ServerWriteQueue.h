#pragma once

#include <grpcpp/impl/call_op_set.h>
#include <grpcpp/support/status.h>

#include <deque>
#include <mutex>
#include <utility>

namespace testsupport {

// What a server-side streaming call still has to write, and how it ends. gRPC takes one write
// at a time, so messages wait here until the one before has gone out, and the end waits for
// the queue. The owner guards every call with its own lock and, outside that lock, does what
// the returned step says: start writing current(), or finish with status(). A message with more
// behind it goes out with gRPC's buffer hint, so that a burst leaves in few writes of the socket
// and the last one flushes it.
template <typename Message> class ServerWriteQueue {
public:
    enum class Step { None, Write, Finish };

    // Queues `message`; dropped once the call is ending.
    Step push(Message message)
    {
        if (m_finishing)
            return Step::None;
        m_queue.push_back(std::move(message));
        return next();
    }

    // The write of current() is done (`ok`: it went out).
    Step writeDone(bool ok)
    {
        m_writing = false;
        if (!ok)
            m_queue.clear();
        return next();
    }

    // Ends the call with `status` once the queue is out.
    Step finish(grpc::Status status)
    {
        if (m_finishing)
            return Step::None;
        m_finishing = true;
        m_status = std::move(status);
        return next();
    }

    // Does `step` on `reactor` (a gRPC server reactor) once `lock`, the owner's, is released.
    template <typename Reactor, typename Mutex>
    void carryOut(Step step, Reactor& reactor, std::unique_lock<Mutex>& lock)
    {
        const grpc::Status status = step == Step::Finish ? m_status : grpc::Status();
        grpc::WriteOptions options;
        if (m_moreBehindCurrent)
            options.set_buffer_hint();
        lock.unlock();
        if (step == Step::Write)
            reactor.StartWrite(&m_current, options);
        else if (step == Step::Finish)
            reactor.Finish(status);
    }

    bool finishing() const { return m_finishing; }
    // The message being written; stays put until writeDone().
    Message& current() { return m_current; }
    const grpc::Status& status() const { return m_status; }

private:
    Step next()
    {
        if (m_writing || m_finished)
            return Step::None;
        if (!m_queue.empty()) {
            m_writing = true;
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            m_moreBehindCurrent = !m_queue.empty();
            return Step::Write;
        }
        if (m_finishing) {
            m_finished = true;
            return Step::Finish;
        }
        return Step::None;
    }

    std::deque<Message> m_queue;
    Message m_current;
    bool m_writing = false;
    bool m_moreBehindCurrent = false;
    bool m_finishing = false;
    bool m_finished = false;
    grpc::Status m_status;
};

} // namespace testsupport
