#pragma once

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/Timestamp.h"

#include <QString>

#include <optional>

// A webhook the user owns, read from a document of the collection "webhooks".
struct UserWebhook {
    std::optional<QString> id; // the document's identifier
    QString webhookId;
    QString userId;
    QString name;
    QString iconName;
    QString colorName;
    bool isPrimary = false;
    firebase::firestore::Timestamp createdAt;

    // Throws DecodingError when the document is not a valid webhook.
    static UserWebhook fromDocument(const firebase::firestore::DocumentSnapshot& document);

    bool operator==(const UserWebhook& other) const;
};
