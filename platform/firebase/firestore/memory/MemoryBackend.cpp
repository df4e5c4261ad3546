/*
 * Keeps one entry per listener with its query and last delivered result, and re-runs every query
 * whenever the database reports a change, queueing a callback only for a result that differs.
 * Database observers may fire on any thread, so they hop to m_context's thread before touching the
 * listener map. Every delivery is likewise queued on m_context and looks its listener up only when
 * it runs, so a stopped or unknown listener gets nothing.
 */
#include "firebase/firestore/memory/MemoryBackend.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace firebase::firestore {

namespace {
bool sameDocuments(const std::vector<DocumentSnapshot>& a, const std::vector<DocumentSnapshot>& b)
{
    // Equal only at the same length with the same paths and data position by position, so a pure
    // reordering also counts as a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DocumentSnapshot& x, const DocumentSnapshot& y) {
        return x.path() == y.path() && x.data() == y.data();
    });
}
} // namespace

MemoryBackend::MemoryBackend(std::shared_ptr<MemoryDatabase> database) : m_database(std::move(database))
{
    QObject* context = m_context.get();
    // The observer runs on the changing thread; only on the context's own thread does it refresh
    // at once.
    m_observerId = m_database->addObserver([this, context](const MemoryDatabase::Change&) {
        if (QThread::currentThread() == context->thread())
            refreshListeners();
        else
            QMetaObject::invokeMethod(
                context, [this] { refreshListeners(); }, Qt::QueuedConnection);
    });
}

MemoryBackend::~MemoryBackend()
{
    // Removed so the database no longer calls into this backend once it is gone.
    m_database->removeObserver(m_observerId);
}

Backend::ListenerId MemoryBackend::listen(const QueryDefinition& query, SnapshotCallback callback)
{
    const ListenerId id = m_nextId++;
    Entry entry{query, std::move(callback), m_database->runQuery(query)};
    // Delivery is queued, so the entry emplaced just after is in the map by the time the callback
    // runs.
    deliver(id, QuerySnapshot{entry.documents}, std::nullopt);
    m_listeners.emplace(id, std::move(entry));
    return id;
}

void MemoryBackend::stopListening(ListenerId id)
{
    auto it = m_listeners.find(id);
    // An unknown or already stopped id is ignored and not recorded twice.
    if (it == m_listeners.end())
        return;
    m_stopped.push_back(Listener{id, it->second.query});
    m_listeners.erase(it);
}

std::vector<MemoryBackend::Listener> MemoryBackend::activeListeners() const
{
    std::vector<Listener> result;
    for (const auto& [id, entry] : m_listeners)
        result.push_back(Listener{id, entry.query});
    return result;
}

void MemoryBackend::injectError(ListenerId id, FirestoreError error)
{
    deliver(id, std::nullopt, std::move(error));
}

void MemoryBackend::refreshListeners()
{
    for (auto& [id, entry] : m_listeners) {
        // Each change re-runs every listener's query, whether or not the changed document falls in
        // its collection.
        std::vector<DocumentSnapshot> documents = m_database->runQuery(entry.query);
        if (sameDocuments(documents, entry.documents))
            continue;
        entry.documents = std::move(documents);
        deliver(id, QuerySnapshot{entry.documents}, std::nullopt);
    }
}

void MemoryBackend::deliver(ListenerId id, std::optional<QuerySnapshot> snapshot, std::optional<FirestoreError> error)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, id, snapshot = std::move(snapshot), error = std::move(error)] {
            auto it = m_listeners.find(id);
            if (it == m_listeners.end())
                return;
            // The callback may stop its own listener, so it is called from a copy.
            const SnapshotCallback callback = it->second.callback;
            callback(snapshot, error);
        },
        Qt::QueuedConnection);
}

} // namespace firebase::firestore
