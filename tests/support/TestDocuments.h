/*
 * Inline builders of Firestore field maps for event, webhook and shared-webhook documents, with
 * fixed texts, icons and colours. Only identifiers, the event time, the primary flag and who an
 * event is shared with come from the arguments. Every timestamp is whole seconds with zero
 * nanoseconds.
 */
#pragma once

#include "firebase/firestore/Timestamp.h"
#include "firebase/firestore/Value.h"

#include <QString>
#include <QStringList>

// Document fields of the three collections the application reads, for tests.
namespace testdocuments {

using firebase::firestore::Timestamp;
using firebase::firestore::Value;

// Nanoseconds are always zero, so times differ only by whole seconds.
inline Timestamp at(std::int64_t seconds)
{
    return Timestamp::fromValidParts(seconds, 0);
}

// Items keep their order in the array.
inline Value::Array stringArray(const QStringList& values)
{
    Value::Array array;
    for (const QString& v : values)
        array.push_back(Value::string(v));
    return array;
}

// An "events" document of `userId`'s webhook `webhookId`, shared with `authorizedUids`.
inline Value::Map eventFields(const QString& userId, const QString& webhookId, std::int64_t seconds,
                              const QStringList& authorizedUids = {})
{
    // The authorizedUids field is always present; by default it holds an empty array rather than
    // being missing.
    return {{"type", Value::string("push")},
            {"title", Value::string("Title")},
            {"body", Value::string("Body")},
            {"timestamp", Value::timestamp(at(seconds))},
            {"webhookId", Value::string(webhookId)},
            {"userId", Value::string(userId)},
            {"authorizedUids", Value::array(stringArray(authorizedUids))}};
}

// The webhook is primary unless told otherwise and always created at second 1.
inline Value::Map webhookFields(const QString& webhookId, const QString& userId, bool isPrimary = true)
{
    return {{"webhookId", Value::string(webhookId)}, {"userId", Value::string(userId)},
            {"name", Value::string("Standard")},     {"iconName", Value::string("bolt")},
            {"colorName", Value::string("blue")},    {"isPrimary", Value::boolean(isPrimary)},
            {"createdAt", Value::timestamp(at(1))}};
}

// The owner is always "owner" and access is granted at second 1.
inline Value::Map sharedWebhookFields(const QString& webhookId, const QString& viewerUserId)
{
    return {{"webhookId", Value::string(webhookId)}, {"webhookName", Value::string("Shared")},
            {"iconName", Value::string("star")},     {"colorName", Value::string("red")},
            {"ownerUserId", Value::string("owner")}, {"viewerUserId", Value::string(viewerUserId)},
            {"grantedAt", Value::timestamp(at(1))}};
}

// The document identifiers of a list of records, in order.
template <typename T> QStringList ids(const QList<T>& records)
{
    QStringList list;
    for (const T& record : records)
        list.append(record.id.value_or(QStringLiteral("<none>")));
    return list;
}

} // namespace testdocuments
