#pragma once

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/QueryDefinition.h"
#include "firebase/firestore/Value.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace firebase::firestore {

// Documents kept in memory, and the queries of the listener API evaluated over them the way
// the database does. Tests write, change and delete documents; observers hear of every change.
// Safe to use from any thread; observers are called on the thread that made the change,
// outside the lock.
class MemoryDatabase {
public:
    // One written or deleted document. `fields` is nothing for a deletion.
    struct Change {
        QString path;
        std::optional<Value::Map> fields;
    };
    using Observer = std::function<void(const Change&)>;
    using ObserverId = std::uint64_t;

    // Creates or replaces the document at `path` ("collection/document", possibly nested
    // deeper). Throws std::invalid_argument for a path that names no document.
    void setDocument(const QString& path, Value::Map fields);
    // Deletes the document at `path`; nothing happens, and nobody is told, when there is none.
    void deleteDocument(const QString& path);

    std::optional<DocumentSnapshot> document(const QString& path) const;
    // The documents of `query.collection` that match the query, ordered by its order field
    // and then by document name in the same direction (by name alone without an order), and
    // cut to its limit.
    std::vector<DocumentSnapshot> runQuery(const QueryDefinition& query) const;

    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

private:
    void notify(const Change& change);

    mutable std::mutex m_mutex;
    std::map<QString, DocumentSnapshot> m_documents;
    std::map<ObserverId, Observer> m_observers;
    ObserverId m_nextObserverId = 1;
};

} // namespace firebase::firestore
