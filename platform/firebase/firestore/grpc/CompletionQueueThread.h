#pragma once

#include <grpcpp/completion_queue.h>

#include <functional>
#include <thread>
#include <vector>

namespace firebase::firestore {

// One thread of ours that waits in a gRPC completion queue and hands each finished operation to
// the tag it was started with. The thread sleeps in Next() until gRPC has something for it, so
// calls that are quiet cost it no wake-ups. Before it goes to sleep it lets go of what was held
// back during the burst (see Held), then runs `whenDrained`, so that what a burst of operations
// produced can be handed on at once. Every tag given to gRPC with this queue must be a
// CompletionQueueThread::Tag.
class CompletionQueueThread {
public:
    class Tag {
    public:
        // On the queue's thread, one operation at a time; `ok` as gRPC reports it.
        virtual void completed(bool ok) = 0;

    protected:
        ~Tag() = default;
    };

    // Something that gathers what the operations of a burst produce and lets go of it at once.
    class Held {
    public:
        // On the queue's thread, once nothing more is ready.
        virtual void burstOver() = 0;

    protected:
        ~Held() = default;
    };

    explicit CompletionQueueThread(std::function<void()> whenDrained = {});
    // Shuts the queue down and waits for the thread. Every operation must have come back first.
    ~CompletionQueueThread();

    grpc::CompletionQueue* queue() { return &m_queue; }

    // On the queue's thread: `held` hears burstOver() once, when this burst is over, unless it is
    // forgotten first. Holding again before that changes nothing.
    void holdUntilBurstOver(Held* held);
    // On the queue's thread: `held` is going away and hears nothing more.
    void forget(Held* held);

    CompletionQueueThread(const CompletionQueueThread&) = delete;
    CompletionQueueThread& operator=(const CompletionQueueThread&) = delete;

private:
    void run();
    void burstOver();

    std::function<void()> m_whenDrained;
    std::vector<Held*> m_held; // the queue's thread's alone
    grpc::CompletionQueue m_queue;
    std::thread m_thread;
};

} // namespace firebase::firestore
