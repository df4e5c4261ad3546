/*
 * Runs one thread that drains a gRPC completion queue and hands each event to its Tag. Ready
 * events are taken without blocking. When none is ready, the held items hear burstOver and the
 * drain callback runs, and only then does the thread block in Next. The destructor's Shutdown
 * makes Next return false, which ends the loop so that join returns.
 */
#include "firebase/firestore/grpc/CompletionQueueThread.h"

#include "firebase/firestore/grpc/ThreadName.h"

#include <algorithm>

namespace firebase::firestore {

CompletionQueueThread::CompletionQueueThread(std::function<void()> whenDrained)
    : m_whenDrained(std::move(whenDrained)), m_thread([this] { run(); })
{}

CompletionQueueThread::~CompletionQueueThread()
{
    m_queue.Shutdown();
    m_thread.join();
}

void CompletionQueueThread::holdUntilBurstOver(Held* held)
{
    // The search keeps an item in the list at most once per burst.
    if (std::find(m_held.begin(), m_held.end(), held) == m_held.end())
        m_held.push_back(held);
}

void CompletionQueueThread::forget(Held* held)
{
    m_held.erase(std::remove(m_held.begin(), m_held.end(), held), m_held.end());
}

void CompletionQueueThread::burstOver()
{
    std::vector<Held*> held;
    // The list is emptied before any callback runs, so an item that holds or forgets from inside
    // burstOver changes the next burst's list, not the one being walked.
    held.swap(m_held);
    for (Held* h : held)
        h->burstOver();
    if (m_whenDrained)
        m_whenDrained();
}

void CompletionQueueThread::run()
{
    nameThisThread("grpc_listen");
    void* tag = nullptr;
    bool ok = false;
    for (;;) {
        // What is ready now is taken without sleeping; once nothing is, the burst is over.
        grpc::CompletionQueue::NextStatus status = m_queue.AsyncNext(&tag, &ok, gpr_time_0(GPR_CLOCK_MONOTONIC));
        if (status == grpc::CompletionQueue::TIMEOUT) {
            burstOver();
            status = m_queue.Next(&tag, &ok) ? grpc::CompletionQueue::GOT_EVENT : grpc::CompletionQueue::SHUTDOWN;
        }
        if (status == grpc::CompletionQueue::SHUTDOWN)
            return;
        static_cast<Tag*>(tag)->completed(ok);
    }
}

} // namespace firebase::firestore
