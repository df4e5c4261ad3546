#pragma once

#include "services/FirestoreServicePairing.h"
#include "state/ListenerResult.h"
#include "records/MarluneEvent.h"
#include "records/SharedWebhook.h"
#include "records/UserWebhook.h"

#include "async/AsyncStream.h"
#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/FirestoreError.h"
#include "firebase/firestore/ListenerRegistration.h"
#include "firebase/firestore/QuerySnapshot.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The application's only reader of the cloud database, and the pairing call. Confined to the
// main thread.
//
// Each listener is offered as a stream of results, one per snapshot: the whole current list or
// the kit's error. The service never finishes a stream; the consumer ends it, which removes
// the stream's database listeners. The snapshot handlers hold the stream's producer side and
// never the service. A stream opened before the kit is configured delivers one failure.
class FirestoreService {
public:
    template <typename T> using Stream = async::AsyncStream<ListenerResult<T>>;
    template <typename T> using Continuation = typename Stream<T>::Continuation;

    // The shared-events query asks for the events of this many shared webhooks, the first ones.
    static constexpr int kMaxSharedWebhookIds = firebase::firestore::Query::kMaxInValues;

    // The user's own webhooks, primary ones first.
    Stream<UserWebhook> listenToWebhooks(const QString& userId);
    // The webhooks other users share with the user.
    Stream<SharedWebhook> listenToSharedWebhooks(const QString& userId);
    // The newest `limit` (at least 1) events, newest first: of the own webhook when there is
    // exactly one, of all the user's events when there are more, and of the first 30 shared
    // webhooks. With neither, no query is made and the stream stays silent.
    Stream<MarluneEvent> listenToEvents(const QString& userId, const QStringList& webhookIds,
                                        const QStringList& sharedWebhookIds, int limit);
    // Exactly one empty list, then nothing until the consumer ends the stream.
    Stream<MarluneEvent> yieldNoEvents();

    // The records of a snapshot in its order; documents that do not decode are left out.
    template <typename T>
    static QList<T> decodeDocuments(const std::optional<firebase::firestore::QuerySnapshot>& snapshot);
    // Own events, then shared ones, without repeated identifiers, stably sorted newest first
    // and cut to `limit`.
    static QList<MarluneEvent> mergedEvents(const QList<MarluneEvent>& own, const QList<MarluneEvent>& shared,
                                            int limit);
    // Keeps the first event of every identifier, and every event without one.
    static QList<MarluneEvent> removeDuplicateEvents(const QList<MarluneEvent>& events);

    // Sends the code from the phone to the backend's pairing function and returns the phone
    // user's identifier and a custom sign-in token. Signs in anonymously first when nobody is
    // signed in. Throws PairingError, or the account service's or the transport's error
    // unchanged.
    QCoro::Task<PairingReply> pairDevice(QString code);

private:
    // Shared by the two snapshot handlers of one events stream.
    struct EventsListenState {
        Continuation<MarluneEvent> continuation;
        QList<MarluneEvent> ownEvents;
        QList<MarluneEvent> sharedEvents;
        QStringList webhookIds;
        int limit = 0;
        // Queries that have not answered yet. Nothing is published before both have: a list
        // made of one query's results alone would be taken as the stream's first list, and the
        // other query's first results then as new events. A failure is an answer, so a query
        // that fails never hides the other query's events.
        bool awaitsOwn = false;
        bool awaitsShared = false;
        bool hasSharedQuery = false;
        // Whether a list went out, and which queries have delivered one. A query whose first
        // list comes after a list went out joins what is already shown: its events are a
        // baseline, not news.
        bool hasPublished = false;
        bool hasOwnList = false;
        bool hasSharedList = false;
    };

    using Snapshot = std::optional<firebase::firestore::QuerySnapshot>;
    using Error = std::optional<firebase::firestore::FirestoreError>;
    template <typename T> using SnapshotHandler = void (*)(const Continuation<T>&, const Snapshot&, const Error&);

    // The kit's default database, taken on first use and kept.
    std::shared_ptr<firebase::firestore::Firestore> db();
    // A listener on the documents of `collection` whose `userField` is `userId`.
    template <typename T>
    Stream<T> listenByUser(const QString& collection, const QString& userField, const QString& userId,
                           SnapshotHandler<T> handle);

    static void handleWebhooksSnapshot(const Continuation<UserWebhook>& continuation, const Snapshot& snapshot,
                                       const Error& error);
    static void handleSharedWebhooksSnapshot(const Continuation<SharedWebhook>& continuation, const Snapshot& snapshot,
                                             const Error& error);
    static void handleOwnEventsSnapshot(EventsListenState& state, const Snapshot& snapshot, const Error& error);
    static void handleSharedEventsSnapshot(EventsListenState& state, const Snapshot& snapshot, const Error& error);
    static void publishMergedEvents(EventsListenState& state, QList<MarluneEvent> baseline = {});
    static void removeListeners(const std::vector<firebase::firestore::ListenerRegistration>& registrations);

    std::shared_ptr<firebase::firestore::Firestore> m_db;
};
