#pragma once

#include "records/EventType.h"

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/Timestamp.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One event of a webhook, read from a document of the collection "events".
struct MarluneEvent {
    std::optional<QString> id; // the document's identifier
    EventType type = EventType::unknown;
    QString title;
    QString body;
    std::optional<QMap<QString, QString>> payload;
    firebase::firestore::Timestamp timestamp;
    QString webhookId;
    std::optional<QStringList> viewerUids;

    // Throws DecodingError when the document is not a valid event.
    static MarluneEvent fromDocument(const firebase::firestore::DocumentSnapshot& document);

    bool operator==(const MarluneEvent& other) const;
};
