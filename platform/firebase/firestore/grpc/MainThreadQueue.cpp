/*
 * Queues functions under a mutex and runs them on the context's thread, with one queued Qt
 * invocation per batch. Once closed, the queue takes no more posts and drops whatever is waiting.
 */
#include "firebase/firestore/grpc/MainThreadQueue.h"

#include "foundation/MainThread.h"

#include <QMetaObject>

namespace firebase::firestore {

void MainThreadQueue::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (!m_context)
        return;
    m_posted.push_back(std::move(work));
    if (m_posted.size() >= kEnough)
        wakeUp();
}

void MainThreadQueue::handOver()
{
    std::lock_guard lock(m_mutex);
    if (!m_context || m_posted.empty())
        return;
    wakeUp();
}

void MainThreadQueue::wakeUp()
{
    // runPosted clears the flag under the lock, so a post that comes after its swap schedules a
    // new wake-up.
    if (m_wakeUpPending)
        return;
    m_wakeUpPending = true;
    QMetaObject::invokeMethod(
        m_context,
        [self = weak_from_this()] {
            // If the queue is gone before the invocation runs, the weak pointer is empty and
            // nothing runs.
            if (auto queue = self.lock())
                queue->runPosted();
        },
        Qt::QueuedConnection);
}

void MainThreadQueue::close()
{
    // Declared before the lock, so the dropped functions are destroyed after it is released.
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(m_mutex);
    m_context = nullptr;
    dropped.swap(m_posted);
}

void MainThreadQueue::runPosted()
{
    foundation::assertMainThread();
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_posted);
        m_wakeUpPending = false;
    }
    for (std::function<void()>& work : batch)
        work();
}

} // namespace firebase::firestore
