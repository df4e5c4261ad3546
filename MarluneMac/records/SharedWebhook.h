#pragma once

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/Timestamp.h"

#include <QString>

#include <optional>

// A webhook another user shares with this user, read from a document of "webhookAccess".
struct SharedWebhook {
    std::optional<QString> id; // the document's identifier
    QString webhookId;
    QString webhookName;
    QString iconName;
    QString colorName;
    QString ownerUserId;
    QString viewerUserId;
    firebase::firestore::Timestamp grantedAt;

    // Throws DecodingError when the document is not a valid shared webhook.
    static SharedWebhook fromDocument(const firebase::firestore::DocumentSnapshot& document);

    bool operator==(const SharedWebhook& other) const;
};
