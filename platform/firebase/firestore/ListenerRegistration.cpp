/*
 * Ties a handler to a backend listener through a shared State. The backend's callback and every
 * copy of the registration hold that state. remove() sets its flag once, then stops the listener,
 * posting the stop to the application's thread when called from another.
 */
#include "firebase/firestore/ListenerRegistration.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace firebase::firestore {

struct ListenerRegistration::State {
    // Weak, so a registration does not keep the backend alive; a backend already destroyed has
    // nothing left to stop.
    std::weak_ptr<Backend> backend;
    Backend::ListenerId id = 0;
    // Atomic because remove() may run on another thread while the main thread delivers snapshots
    // through the callback below.
    std::atomic<bool> isRemoved = false;
};

ListenerRegistration ListenerRegistration::listen(const std::shared_ptr<Backend>& backend, const QueryDefinition& query,
                                                  SnapshotCallback handler)
{
    ListenerRegistration registration;
    auto state = std::make_shared<State>();
    state->backend = backend;
    state->id = backend->listen(query, [state, handler = std::move(handler)](std::optional<QuerySnapshot> snapshot,
                                                                             std::optional<FirestoreError> error) {
        if (!state->isRemoved)
            handler(std::move(snapshot), std::move(error));
    });
    registration.m_state = std::move(state);
    return registration;
}

void ListenerRegistration::remove() const
{
    // exchange lets only the first remove() of any copy through. A default registration has no
    // state.
    if (!m_state || m_state->isRemoved.exchange(true))
        return;
    auto stop = [backend = m_state->backend, id = m_state->id] {
        if (auto b = backend.lock())
            b->stopListening(id);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, stop, Qt::QueuedConnection);
    else
        stop();
}

} // namespace firebase::firestore
