#pragma once

#include "records/MarluneEvent.h"
#include "records/SharedWebhook.h"
#include "records/UserWebhook.h"

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/Timestamp.h"
#include "firebase/firestore/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One builder per record the application reads: its document's fields, the document, and the
// record decoded from it. Every field has a valid default; a test names the fields it is about
// (`eventFields({.webhookId = "w2", .seconds = 5})`) and changes or removes single fields of the
// map where it tests the decoder.
namespace testsupport {

namespace fs = firebase::firestore;

inline fs::Timestamp at(std::int64_t seconds, std::int32_t nanos = 0)
{
    return fs::Timestamp::fromValidParts(seconds, nanos);
}
inline fs::Value str(const QString& s)
{
    return fs::Value::string(s);
}
inline fs::Value ts(std::int64_t seconds, std::int32_t nanos = 0)
{
    return fs::Value::timestamp(at(seconds, nanos));
}
inline fs::Value strings(const QStringList& items)
{
    fs::Value::Array a;
    for (const QString& s : items)
        a.push_back(fs::Value::string(s));
    return fs::Value::array(std::move(a));
}

inline fs::DocumentSnapshot document(const QString& path, fs::Value::Map fields)
{
    return fs::DocumentSnapshot(path, std::move(fields));
}

// An "events" document of `userId`'s webhook `webhookId`.
struct EventSpec {
    QString userId = QStringLiteral("user1");
    QString webhookId = QStringLiteral("wh1");
    std::int64_t seconds = 1000;
    QString title = QStringLiteral("Title");
    QString body = QStringLiteral("Body");
    std::optional<QStringList> authorizedUids; // the users it is shared with; absent by default
};

inline fs::Value::Map eventFields(const EventSpec& spec = {})
{
    fs::Value::Map fields{
        {"type", str("push")},           {"title", str(spec.title)},         {"body", str(spec.body)},
        {"timestamp", ts(spec.seconds)}, {"webhookId", str(spec.webhookId)}, {"userId", str(spec.userId)},
    };
    if (spec.authorizedUids)
        fields.insert_or_assign("authorizedUids", strings(*spec.authorizedUids));
    return fields;
}
inline fs::DocumentSnapshot eventDocument(const QString& id, const EventSpec& spec = {})
{
    return document("events/" + id, eventFields(spec));
}
inline MarluneEvent event(const QString& id, const EventSpec& spec = {})
{
    return MarluneEvent::fromDocument(eventDocument(id, spec));
}

// A "webhooks" document: a webhook `userId` owns.
struct WebhookSpec {
    QString webhookId = QStringLiteral("wh1");
    QString userId = QStringLiteral("user1");
    QString name = QStringLiteral("Hook");
    bool isPrimary = false;
    std::int64_t createdAt = 500;
    QString iconName = QStringLiteral("bell");
    QString colorName = QStringLiteral("blue");
};

inline fs::Value::Map webhookFields(const WebhookSpec& spec = {})
{
    return {
        {"isPrimary", fs::Value::boolean(spec.isPrimary)},
        {"createdAt", ts(spec.createdAt)},
        {"webhookId", str(spec.webhookId)},
        {"userId", str(spec.userId)},
        {"name", str(spec.name)},
        {"iconName", str(spec.iconName)},
        {"colorName", str(spec.colorName)},
    };
}
// Without an identifier the document is "doc-<webhookId>".
inline UserWebhook ownWebhook(const WebhookSpec& spec = {}, const QString& id = QString())
{
    return UserWebhook::fromDocument(
        document("webhooks/" + (id.isEmpty() ? "doc-" + spec.webhookId : id), webhookFields(spec)));
}
inline UserWebhook ownWebhook(const QString& webhookId, const QString& name = QStringLiteral("Hook"))
{
    return ownWebhook({.webhookId = webhookId, .name = name});
}

// A "webhookAccess" document: `ownerUserId` shares a webhook with `viewerUserId`.
struct SharedWebhookSpec {
    QString webhookId = QStringLiteral("sh1");
    QString webhookName = QStringLiteral("Shared");
    QString iconName = QStringLiteral("star");
    QString colorName = QStringLiteral("red");
    QString ownerUserId = QStringLiteral("owner1");
    QString viewerUserId = QStringLiteral("user1");
    std::int64_t grantedAt = 600;
};

inline fs::Value::Map sharedWebhookFields(const SharedWebhookSpec& spec = {})
{
    return {
        {"webhookId", str(spec.webhookId)},     {"webhookName", str(spec.webhookName)},
        {"iconName", str(spec.iconName)},       {"colorName", str(spec.colorName)},
        {"ownerUserId", str(spec.ownerUserId)}, {"viewerUserId", str(spec.viewerUserId)},
        {"grantedAt", ts(spec.grantedAt)},
    };
}
// Without an identifier the document is "access-<webhookId>".
inline SharedWebhook sharedWebhook(const SharedWebhookSpec& spec = {}, const QString& id = QString())
{
    return SharedWebhook::fromDocument(
        document("webhookAccess/" + (id.isEmpty() ? "access-" + spec.webhookId : id), sharedWebhookFields(spec)));
}
inline SharedWebhook sharedWebhook(const QString& webhookId, const QString& name = QStringLiteral("Shared"),
                                   const QString& id = QString())
{
    return sharedWebhook({.webhookId = webhookId, .webhookName = name}, id);
}

// The document identifiers of a list of records, in order.
template <typename T> QStringList ids(const QList<T>& records)
{
    QStringList list;
    for (const T& record : records)
        list.append(record.id.value_or(QStringLiteral("<none>")));
    return list;
}

} // namespace testsupport
