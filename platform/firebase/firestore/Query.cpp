/*
 * Builds queries by copying: each step copies the query, changes the copy's definition and returns
 * it. One query can therefore serve as the base of several others. addSnapshotListener() passes
 * the finished definition and the shared backend to ListenerRegistration.
 */
#include "firebase/firestore/Query.h"

#include <stdexcept>

namespace firebase::firestore {

Query::Query(std::shared_ptr<Backend> backend, QueryDefinition definition)
    : m_backend(std::move(backend)), m_definition(std::move(definition))
{}

Query Query::withFilter(FieldFilter filter) const
{
    // The copy shares the backend pointer, and the original's filters stay as they were.
    Query next = *this;
    next.m_definition.filters.push_back(std::move(filter));
    return next;
}

Query Query::whereField(const QString& field, const Value& isEqualTo) const
{
    return withFilter(FieldFilter{field, FieldFilter::Op::Equal, isEqualTo});
}

Query Query::whereFieldArrayContains(const QString& field, const Value& value) const
{
    return withFilter(FieldFilter{field, FieldFilter::Op::ArrayContains, value});
}

Query Query::whereFieldIn(const QString& field, const Value::Array& values) const
{
    // Checked while the query is built: an empty list or one of 31 values throws before any
    // listener starts.
    if (values.empty() || values.size() > static_cast<std::size_t>(kMaxInValues))
        throw std::invalid_argument("An 'in' filter takes 1 to 30 values, got " + std::to_string(values.size()));
    // The accepted values travel as one array value, which FieldFilter::matches unpacks for In.
    return withFilter(FieldFilter{field, FieldFilter::Op::In, Value::array(values)});
}

Query Query::order(const QString& by, bool descending) const
{
    Query next = *this;
    // A second order() replaces the first rather than adding a tie-breaking field.
    next.m_definition.orderBy = OrderBy{by, descending};
    return next;
}

Query Query::limit(int count) const
{
    if (count < 1)
        throw std::invalid_argument("A query limit must be at least 1, got " + std::to_string(count));
    Query next = *this;
    next.m_definition.limit = count;
    return next;
}

ListenerRegistration Query::addSnapshotListener(SnapshotCallback handler) const
{
    return ListenerRegistration::listen(m_backend, m_definition, std::move(handler));
}

} // namespace firebase::firestore
