#pragma once

#include "firebase/firestore/Backend.h"
#include "firebase/firestore/QueryDefinition.h"

#include <memory>

namespace firebase::firestore {

// The token of one active snapshot listener. Copies refer to the same listener.
class ListenerRegistration {
public:
    // A registration of no listener; removing it does nothing.
    ListenerRegistration() = default;

    // Starts `query` on `backend`. The handler given to the backend drops every call that
    // comes after remove(), whatever the backend does.
    static ListenerRegistration listen(const std::shared_ptr<Backend>& backend, const QueryDefinition& query,
                                       SnapshotCallback handler);

    // Stops the listener. From the main thread its handler is never called again; from another
    // thread the backend is told on the main thread, and no handler call starts after this
    // returns. Removing twice does nothing more.
    void remove() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace firebase::firestore
