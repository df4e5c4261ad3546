#pragma once

#include "firebase/firestore/Backend.h"
#include "firebase/firestore/ListenerRegistration.h"
#include "firebase/firestore/QueryDefinition.h"
#include "firebase/firestore/Value.h"

#include <QString>

#include <memory>

namespace firebase::firestore {

// A query being built: each step returns a new query with one more condition. Arguments the
// database cannot accept (a limit below 1, an "in" filter with no value or more than
// kMaxInValues) are programming errors and throw std::invalid_argument.
class Query {
public:
    static constexpr int kMaxInValues = 30;

    Query(std::shared_ptr<Backend> backend, QueryDefinition definition);

    // Documents whose `field` equals `value`.
    Query whereField(const QString& field, const Value& isEqualTo) const;
    // Documents whose array `field` holds `value`.
    Query whereFieldArrayContains(const QString& field, const Value& value) const;
    // Documents whose `field` equals one of `values` (1 to kMaxInValues of them).
    Query whereFieldIn(const QString& field, const Value::Array& values) const;
    // Ordered by `field`; documents without the field are left out.
    Query order(const QString& by, bool descending = false) const;
    // At most `count` (at least 1) documents, the first ones in the query's order.
    Query limit(int count) const;

    // Starts listening. `handler` is called on the main thread, one call at a time: with the
    // whole current result when it is first known and after every change, or with an error.
    // After remove() on the returned registration it is not called again.
    ListenerRegistration addSnapshotListener(SnapshotCallback handler) const;

    const QueryDefinition& definition() const { return m_definition; }

private:
    Query withFilter(FieldFilter filter) const;

    std::shared_ptr<Backend> m_backend;
    QueryDefinition m_definition;
};

} // namespace firebase::firestore
