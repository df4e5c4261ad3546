/*
 * A counter under one mutex; a condition variable wakes the waiters when release brings the count
 * back to zero.
 */
#include "firebase/firestore/grpc/ActiveStreams.h"

namespace firebase::firestore {

void ActiveStreams::acquire()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
}

void ActiveStreams::release()
{
    std::lock_guard lock(m_mutex);
    if (--m_count == 0)
        m_idle.notify_all();
}

bool ActiveStreams::waitUntilNone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before any wait, so a count already at zero returns true at once.
    return m_idle.wait_for(lock, timeout, [this] { return m_count == 0; });
}

} // namespace firebase::firestore
