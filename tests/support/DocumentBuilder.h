/*
 * Builds Firestore values, field maps and document snapshots for tests with little typing. str, ts
 * and strings wrap the library's value factories; eventFields, webhookFields and
 * sharedWebhookFields give complete field maps for three document kinds, varied by a few
 * parameters, which a test edits and hands with a path to document(). Each map names "user1" as
 * the user, as userId or viewerUserId.
 */
#pragma once

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/Value.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace testsupport {

namespace fs = firebase::firestore;

inline fs::Value str(const QString& s)
{
    return fs::Value::string(s);
}
inline fs::Value ts(std::int64_t seconds, std::int32_t nanos = 0)
{
    // nanos defaults to 0, so ts(1000) is the timestamp of 1000 s and 0 ns.
    return fs::Value::timestamp(fs::Timestamp::fromValidParts(seconds, nanos));
}
inline fs::Value strings(const QStringList& items)
{
    // One string value per item, in input order; an empty list gives an empty array.
    fs::Value::Array a;
    for (const QString& s : items)
        a.push_back(fs::Value::string(s));
    return fs::Value::array(std::move(a));
}

// The fields of a valid "events" document; tests change or remove single fields.
inline fs::Value::Map eventFields(const QString& webhookId = "wh1", std::int64_t seconds = 1000,
                                  const QString& title = "Title")
{
    // Only webhookId, timestamp and title vary; a test needing another type, body or userId
    // replaces that key in the returned map.
    return {
        {"type", str("push")},      {"title", str(title)},         {"body", str("Body")},
        {"timestamp", ts(seconds)}, {"webhookId", str(webhookId)}, {"userId", str("user1")},
    };
}

inline fs::Value::Map webhookFields(const QString& webhookId = "wh1", bool isPrimary = false,
                                    const QString& name = "Hook")
{
    // createdAt is fixed at 500 s, earlier than the default event time of 1000 s.
    return {
        {"webhookId", str(webhookId)}, {"userId", str("user1")},   {"name", str(name)},
        {"iconName", str("bell")},     {"colorName", str("blue")}, {"isPrimary", fs::Value::boolean(isPrimary)},
        {"createdAt", ts(500)},
    };
}

inline fs::Value::Map sharedWebhookFields(const QString& webhookId = "sh1", const QString& name = "Shared")
{
    return {
        {"webhookId", str(webhookId)}, {"webhookName", str(name)},     {"iconName", str("star")},
        {"colorName", str("red")},     {"ownerUserId", str("owner1")}, {"viewerUserId", str("user1")},
        {"grantedAt", ts(600)},
    };
}

// fields is taken by value and moved in, so passing a temporary map costs no copy.
inline fs::DocumentSnapshot document(const QString& path, fs::Value::Map fields)
{
    return fs::DocumentSnapshot(path, std::move(fields));
}

} // namespace testsupport
