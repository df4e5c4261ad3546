#include "firebase/firestore/grpc/MainThreadQueue.h"

#include <QMetaObject>

namespace firebase::firestore {

void MainThreadQueue::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_context)
        QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void MainThreadQueue::close()
{
    std::lock_guard lock(m_mutex);
    m_context = nullptr;
}

} // namespace firebase::firestore
