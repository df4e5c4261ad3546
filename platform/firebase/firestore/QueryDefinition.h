#pragma once

#include "firebase/firestore/Value.h"

#include <QString>

#include <optional>
#include <vector>

namespace firebase::firestore {

// A field filter of a query. For `In` the value is an array of the accepted values.
struct FieldFilter {
    enum class Op { Equal, ArrayContains, In };
    QString field;
    Op op = Op::Equal;
    Value value;

    bool matches(const Value::Map& fields) const;
    bool operator==(const FieldFilter&) const = default;
};

struct OrderBy {
    QString field;
    bool descending = false;
    bool operator==(const OrderBy&) const = default;
};

// What a listener asks for: the documents of one top-level collection that pass every filter
// (they are ANDed), ordered by one field and then by document name in the same direction,
// cut to `limit`. A query with an order only holds documents that have the ordered field.
struct QueryDefinition {
    QString collection;
    std::vector<FieldFilter> filters;
    std::optional<OrderBy> orderBy;
    std::optional<int> limit;

    bool matches(const Value::Map& fields) const;
    bool operator==(const QueryDefinition&) const = default;
};

} // namespace firebase::firestore
