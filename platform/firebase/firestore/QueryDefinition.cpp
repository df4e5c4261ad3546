/*
 * Decides in memory whether a document's fields pass a query: every filter must match, and an
 * ordered query also needs the ordered field. Values are matched with Value::compare, so integer 1
 * equals double 1.0 here.
 */
#include "firebase/firestore/QueryDefinition.h"

#include <algorithm>

namespace firebase::firestore {

bool FieldFilter::matches(const Value::Map& fields) const
{
    auto it = fields.find(field);
    // A missing field fails every filter, even an equality filter on null.
    if (it == fields.end())
        return false;
    const Value& actual = it->second;
    switch (op) {
    case Op::Equal: return Value::compare(actual, value) == 0;
    case Op::ArrayContains: {
        // A field that is not an array fails ArrayContains rather than being compared itself.
        const Value::Array* items = actual.asArray();
        return items &&
               std::any_of(items->begin(), items->end(), [&](const Value& v) { return Value::compare(v, value) == 0; });
    }
    case Op::In: {
        const Value::Array* accepted = value.asArray();
        return accepted && std::any_of(accepted->begin(), accepted->end(),
                                       [&](const Value& v) { return Value::compare(actual, v) == 0; });
    }
    }
    return false;
}

bool QueryDefinition::matches(const Value::Map& fields) const
{
    for (const FieldFilter& f : filters)
        if (!f.matches(fields))
            return false;
    if (orderBy && fields.find(orderBy->field) == fields.end())
        return false;
    return true;
}

} // namespace firebase::firestore
