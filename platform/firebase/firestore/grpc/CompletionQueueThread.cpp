#include "firebase/firestore/grpc/CompletionQueueThread.h"

#include "firebase/firestore/grpc/ThreadName.h"

namespace firebase::firestore {

CompletionQueueThread::CompletionQueueThread(std::function<void()> whenDrained)
    : m_whenDrained(std::move(whenDrained)), m_thread([this] { run(); })
{}

CompletionQueueThread::~CompletionQueueThread()
{
    m_queue.Shutdown();
    m_thread.join();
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
            if (m_whenDrained)
                m_whenDrained();
            status = m_queue.Next(&tag, &ok) ? grpc::CompletionQueue::GOT_EVENT : grpc::CompletionQueue::SHUTDOWN;
        }
        if (status == grpc::CompletionQueue::SHUTDOWN)
            return;
        static_cast<Tag*>(tag)->completed(ok);
    }
}

} // namespace firebase::firestore
