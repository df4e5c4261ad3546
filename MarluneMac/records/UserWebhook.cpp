/*
 * Decodes an owned-webhook document in which every field is required, with the id taken from the
 * document identifier. A missing or mistyped field throws DecodingError. Equality compares texts
 * with textEqual, and the flag and timestamp exactly.
 */
#include "records/UserWebhook.h"

#include "records/DocumentDecoder.h"

#include "foundation/Text.h"

using foundation::optionalTextEqual;
using foundation::textEqual;

UserWebhook UserWebhook::fromDocument(const firebase::firestore::DocumentSnapshot& document)
{
    const DocumentDecoder d(document);
    UserWebhook w;
    w.id = document.documentId();
    w.webhookId = d.requiredString(QStringLiteral("webhookId"));
    w.userId = d.requiredString(QStringLiteral("userId"));
    w.name = d.requiredString(QStringLiteral("name"));
    w.iconName = d.requiredString(QStringLiteral("iconName"));
    w.colorName = d.requiredString(QStringLiteral("colorName"));
    // isPrimary must be stored as a boolean. A text or number fails, since the decoder converts
    // nothing.
    w.isPrimary = d.requiredBoolean(QStringLiteral("isPrimary"));
    w.createdAt = d.requiredTimestamp(QStringLiteral("createdAt"));
    return w;
}

bool UserWebhook::operator==(const UserWebhook& o) const
{
    return optionalTextEqual(id, o.id) && textEqual(webhookId, o.webhookId) && textEqual(userId, o.userId) &&
           textEqual(name, o.name) && textEqual(iconName, o.iconName) && textEqual(colorName, o.colorName) &&
           isPrimary == o.isPrimary && createdAt == o.createdAt;
}
