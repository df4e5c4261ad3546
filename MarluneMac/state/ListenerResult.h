#pragma once

#include "firebase/firestore/FirestoreError.h"

#include <QList>

#include <utility>
#include <variant>

// One delivery of a real-time listener: the whole current list, or the error the cloud kit
// reported for the query.
template <typename T> class ListenerResult {
public:
    // `baseline`: items of the list that a query shows for the first time though they are not
    // new, because that query joins a list already delivered (its first answer was a failure).
    static ListenerResult success(QList<T> list, QList<T> baseline = {})
    {
        return ListenerResult(Value(std::in_place_index<0>, Success{std::move(list), std::move(baseline)}));
    }
    static ListenerResult failure(firebase::firestore::FirestoreError error)
    {
        return ListenerResult(Value(std::in_place_index<1>, std::move(error)));
    }

    bool isSuccess() const { return m_value.index() == 0; }
    // The list of a success; nothing for a failure.
    const QList<T>* list() const
    {
        const Success* success = std::get_if<0>(&m_value);
        return success ? &success->list : nullptr;
    }
    // The baseline of a success; empty for a failure.
    QList<T> baseline() const
    {
        const Success* success = std::get_if<0>(&m_value);
        return success ? success->baseline : QList<T>();
    }
    // The error of a failure; nothing for a success.
    const firebase::firestore::FirestoreError* error() const { return std::get_if<1>(&m_value); }

private:
    struct Success {
        QList<T> list;
        QList<T> baseline;
    };
    using Value = std::variant<Success, firebase::firestore::FirestoreError>;
    explicit ListenerResult(Value value) : m_value(std::move(value)) {}
    Value m_value;
};
