/*
 * Holds the default database in one function-local shared pointer that configure() replaces and
 * reset() empties. Holders of an earlier pointer keep that database alive. collection() starts
 * unfiltered queries on the database's own backend.
 */
#include "firebase/firestore/Firestore.h"

#include <stdexcept>

namespace firebase::firestore {

namespace {
std::shared_ptr<Firestore>& defaultDatabase()
{
    static std::shared_ptr<Firestore> instance;
    return instance;
}
} // namespace

Firestore::Firestore(QString projectId, std::shared_ptr<Backend> backend)
    : m_projectId(std::move(projectId)), m_backend(std::move(backend))
{}

std::shared_ptr<Firestore> Firestore::firestore()
{
    return defaultDatabase();
}

void Firestore::configure(QString projectId, std::shared_ptr<Backend> backend)
{
    // Checked before the default is replaced, so a rejected call leaves the previous database in
    // place.
    if (!backend)
        throw std::invalid_argument("The database needs a backend for its listeners");
    defaultDatabase() = std::make_shared<Firestore>(std::move(projectId), std::move(backend));
}

void Firestore::reset()
{
    defaultDatabase().reset();
}

Query Firestore::collection(const QString& name) const
{
    // No filter, order or limit yet.
    QueryDefinition definition;
    definition.collection = name;
    return Query(m_backend, std::move(definition));
}

} // namespace firebase::firestore
