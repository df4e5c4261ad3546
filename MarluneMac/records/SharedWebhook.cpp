/*
 * Decodes a shared-webhook document in which every field is required and strictly typed, with the
 * id taken from the document identifier. A missing or mistyped field throws DecodingError.
 * Equality compares every text with textEqual and the timestamps exactly.
 */
#include "records/SharedWebhook.h"

#include "records/DocumentDecoder.h"

#include "foundation/Text.h"

using foundation::optionalTextEqual;
using foundation::textEqual;

SharedWebhook SharedWebhook::fromDocument(const firebase::firestore::DocumentSnapshot& document)
{
    const DocumentDecoder d(document);
    SharedWebhook w;
    w.id = document.documentId();
    w.webhookId = d.requiredString(QStringLiteral("webhookId"));
    w.webhookName = d.requiredString(QStringLiteral("webhookName"));
    w.iconName = d.requiredString(QStringLiteral("iconName"));
    w.colorName = d.requiredString(QStringLiteral("colorName"));
    w.ownerUserId = d.requiredString(QStringLiteral("ownerUserId"));
    w.viewerUserId = d.requiredString(QStringLiteral("viewerUserId"));
    w.grantedAt = d.requiredTimestamp(QStringLiteral("grantedAt"));
    return w;
}

// The document identifier takes part, so records with equal fields under different identifiers do
// not compare equal.
bool SharedWebhook::operator==(const SharedWebhook& o) const
{
    return optionalTextEqual(id, o.id) && textEqual(webhookId, o.webhookId) && textEqual(webhookName, o.webhookName) &&
           textEqual(iconName, o.iconName) && textEqual(colorName, o.colorName) &&
           textEqual(ownerUserId, o.ownerUserId) && textEqual(viewerUserId, o.viewerUserId) && grantedAt == o.grantedAt;
}
