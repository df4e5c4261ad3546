#pragma once

#include "firebase/firestore/Backend.h"
#include "firebase/firestore/memory/MemoryDatabase.h"

#include <QObject>

#include <map>
#include <memory>
#include <vector>

namespace firebase::firestore {

// Listeners over a MemoryDatabase, for tests. Each listener gets its first snapshot after
// listen() and a fresh one after every change of the database that changes its result; every
// call reaches its callback as separate main-thread work, queued in the order the snapshots
// were taken. Created and used on the main thread; the database may be changed from any
// thread.
class MemoryBackend : public Backend {
public:
    struct Listener {
        ListenerId id = 0;
        QueryDefinition query;
    };

    explicit MemoryBackend(std::shared_ptr<MemoryDatabase> database = std::make_shared<MemoryDatabase>());
    ~MemoryBackend() override;
    MemoryBackend(const MemoryBackend&) = delete;
    MemoryBackend& operator=(const MemoryBackend&) = delete;

    MemoryDatabase& database() { return *m_database; }

    ListenerId listen(const QueryDefinition& query, SnapshotCallback callback) override;
    void stopListening(ListenerId id) override;

    // The running listeners, oldest first.
    std::vector<Listener> activeListeners() const;
    // The listeners stopped so far, in the order they were stopped.
    const std::vector<Listener>& stoppedListeners() const { return m_stopped; }

    // Hands `error` to the listener, queued like a snapshot. The listener keeps listening:
    // later changes reach it again.
    void injectError(ListenerId id, FirestoreError error);

private:
    struct Entry {
        QueryDefinition query;
        SnapshotCallback callback;
        std::vector<DocumentSnapshot> documents;
    };

    void refreshListeners();
    void deliver(ListenerId id, std::optional<QuerySnapshot> snapshot, std::optional<FirestoreError> error);

    std::shared_ptr<MemoryDatabase> m_database;
    MemoryDatabase::ObserverId m_observerId = 0;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::map<ListenerId, Entry> m_listeners;
    std::vector<Listener> m_stopped;
    ListenerId m_nextId = 1;
};

} // namespace firebase::firestore
