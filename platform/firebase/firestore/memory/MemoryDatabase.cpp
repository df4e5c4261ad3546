/*
 * Holds documents in a path-keyed map behind one mutex. Writes update the map under the lock and
 * then notify observers after releasing it. runQuery copies matching documents under the lock,
 * then sorts and limits the copies outside it.
 */
#include "firebase/firestore/memory/MemoryDatabase.h"

#include <algorithm>
#include <stdexcept>

namespace firebase::firestore {

namespace {

bool isDocumentPath(const QString& path)
{
    const QStringList segments = path.split(u'/');
    // E.g. "users/alice" passes; "users" has an odd count, and "/users/alice" or "users//x/y" have
    // an empty segment.
    return segments.size() % 2 == 0 &&
           std::none_of(segments.begin(), segments.end(), [](const QString& s) { return s.isEmpty(); });
}

QString parentCollection(const QString& path)
{
    // E.g. "users/alice/posts/p1" gives "users/alice/posts", so a query sees only the direct
    // children of its collection.
    return path.left(path.lastIndexOf(u'/'));
}

// Orders by the query's field and then by document name, both in the query's direction.
bool comesBefore(const DocumentSnapshot& a, const DocumentSnapshot& b, const std::optional<OrderBy>& order)
{
    int c = 0;
    if (order)
        c = Value::compare(*a.field(order->field), *b.field(order->field));
    if (c == 0)
        c = Value::compare(Value::reference(a.path()), Value::reference(b.path()));
    return order && order->descending ? c > 0 : c < 0;
}

} // namespace

void MemoryDatabase::setDocument(const QString& path, Value::Map fields)
{
    if (!isDocumentPath(path))
        throw std::invalid_argument("Not a document path: " + path.toStdString());
    {
        std::lock_guard lock(m_mutex);
        // The snapshot takes a copy of fields, which the Change then takes by move.
        m_documents.insert_or_assign(path, DocumentSnapshot(path, fields));
    }
    notify(Change{path, std::move(fields)});
}

void MemoryDatabase::deleteDocument(const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_documents.erase(path) == 0)
            return;
    }
    notify(Change{path, std::nullopt});
}

std::optional<DocumentSnapshot> MemoryDatabase::document(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_documents.find(path);
    if (it == m_documents.end())
        return std::nullopt;
    return it->second;
}

std::vector<DocumentSnapshot> MemoryDatabase::runQuery(const QueryDefinition& query) const
{
    std::vector<DocumentSnapshot> result;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [path, document] : m_documents)
            if (parentCollection(path) == query.collection && query.matches(document.data()))
                result.push_back(document);
    }
    std::stable_sort(result.begin(), result.end(), [&](const DocumentSnapshot& a, const DocumentSnapshot& b) {
        return comesBefore(a, b, query.orderBy);
    });
    // A negative limit cuts the result to nothing.
    if (query.limit && result.size() > static_cast<std::size_t>(std::max(*query.limit, 0)))
        result.resize(static_cast<std::size_t>(std::max(*query.limit, 0)));
    return result;
}

MemoryDatabase::ObserverId MemoryDatabase::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    const ObserverId id = m_nextObserverId++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void MemoryDatabase::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(id);
}

void MemoryDatabase::notify(const Change& change)
{
    // Observers are copied under the lock and called outside it, so one may read this database or
    // add and remove observers without blocking on m_mutex; one removed meanwhile may still be
    // called this round.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const Observer& observer : observers)
        observer(change);
}

} // namespace firebase::firestore
