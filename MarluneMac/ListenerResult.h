#pragma once

#include "firebase/firestore/FirestoreError.h"

#include <QList>

#include <utility>
#include <variant>

// One delivery of a real-time listener: the whole current list, or the error the cloud kit
// reported for the query.
template <typename T> class ListenerResult {
public:
    static ListenerResult success(QList<T> list)
    {
        return ListenerResult(Value(std::in_place_index<0>, std::move(list)));
    }
    static ListenerResult failure(firebase::firestore::FirestoreError error)
    {
        return ListenerResult(Value(std::in_place_index<1>, std::move(error)));
    }

    bool isSuccess() const { return m_value.index() == 0; }
    // The list of a success; nothing for a failure.
    const QList<T>* list() const { return std::get_if<0>(&m_value); }
    // The error of a failure; nothing for a success.
    const firebase::firestore::FirestoreError* error() const { return std::get_if<1>(&m_value); }

private:
    using Value = std::variant<QList<T>, firebase::firestore::FirestoreError>;
    explicit ListenerResult(Value value) : m_value(std::move(value)) {}
    Value m_value;
};
