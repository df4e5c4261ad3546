#pragma once

#include "firebase/firestore/Backend.h"

#include <vector>

namespace testsupport {

// A listener backend that a test drives by hand: it keeps every listener it was given and
// calls a listener's callback only when the test says so, at once, even after the listener
// was stopped (what the layer above must then drop).
class ScriptedBackend : public firebase::firestore::Backend {
public:
    struct Listener {
        ListenerId id = 0;
        firebase::firestore::QueryDefinition query;
        firebase::firestore::SnapshotCallback callback;
        bool isActive = true;
    };

    ListenerId listen(const firebase::firestore::QueryDefinition& query,
                      firebase::firestore::SnapshotCallback callback) override
    {
        m_listeners.push_back(Listener{m_nextId, query, std::move(callback)});
        return m_nextId++;
    }

    void stopListening(ListenerId id) override
    {
        for (Listener& listener : m_listeners)
            if (listener.id == id && listener.isActive) {
                listener.isActive = false;
                m_stopped.push_back(id);
            }
    }

    // Every listener so far, active or not, oldest first.
    const std::vector<Listener>& listeners() const { return m_listeners; }
    std::vector<Listener> activeListeners() const
    {
        std::vector<Listener> active;
        for (const Listener& listener : m_listeners)
            if (listener.isActive)
                active.push_back(listener);
        return active;
    }
    const std::vector<ListenerId>& stopped() const { return m_stopped; }

    void send(ListenerId id, std::optional<firebase::firestore::QuerySnapshot> snapshot,
              std::optional<firebase::firestore::FirestoreError> error = std::nullopt)
    {
        for (const Listener& listener : m_listeners)
            if (listener.id == id) {
                const auto callback = listener.callback;
                callback(snapshot, error);
                return;
            }
    }

private:
    std::vector<Listener> m_listeners;
    std::vector<ListenerId> m_stopped;
    ListenerId m_nextId = 1;
};

} // namespace testsupport
