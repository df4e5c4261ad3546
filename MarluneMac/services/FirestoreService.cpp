/*
 * Opens real-time database listeners and turns each callback into a ListenerResult yielded into a
 * stream's continuation. Ending a stream removes its listener registrations. Webhook streams query
 * one collection filtered by user. Event streams may run an own query and a shared query whose
 * callbacks share one EventsListenState. Nothing goes out until each awaited first answer has
 * arrived; after that, every publish merges both lists, drops repeated identifiers, sorts newest
 * first and cuts to the limit. Documents that do not decode are left out silently.
 */
#include "services/FirestoreService.h"

#include "records/DocumentDecoder.h"

#include "firebase/firestore/Query.h"
#include "firebase/firestore/Value.h"
#include "foundation/Log.h"

#include <QSet>

#include <algorithm>
#include <utility>

using firebase::firestore::DocumentSnapshot;
using firebase::firestore::ErrorCode;
using firebase::firestore::Firestore;
using firebase::firestore::FirestoreError;
using firebase::firestore::ListenerRegistration;
using firebase::firestore::Query;
using firebase::firestore::QuerySnapshot;
using firebase::firestore::Value;

namespace {

// Only when the application opens a listener before it has configured the kit.
FirestoreError notConfiguredError()
{
    return FirestoreError(ErrorCode::FailedPrecondition, QStringLiteral("The cloud database is not configured."));
}

// Decodes the documents of a snapshot in its order and runs `decoded` on every record that
// came out; a document that is not a valid record is left out without a word.
template <typename T, typename Decoded>
QList<T> decodeEach(const std::optional<QuerySnapshot>& snapshot, Decoded decoded)
{
    QList<T> records;
    // An absent snapshot gives an empty list.
    if (!snapshot)
        return records;
    records.reserve(static_cast<qsizetype>(snapshot->documents.size()));
    for (const DocumentSnapshot& document : snapshot->documents) {
        // Only DecodingError is swallowed; any other exception leaves the loop and reaches the
        // caller.
        try {
            T record = T::fromDocument(document);
            // The callback runs before the append, so it can still change the record.
            decoded(record, document);
            records.append(std::move(record));
        } catch (const DecodingError&) {
        }
    }
    return records;
}

// The merge works on pointers into the decoded lists and copies only the events it publishes.
// An event without an identifier always stays; of the events that share one, the first does.
void keepFirstOfEachIdentifier(std::vector<const MarluneEvent*>& events)
{
    // The set holds views of the identifier strings inside the pointed-to events, which outlive
    // this call.
    QSet<QStringView> seen;
    seen.reserve(static_cast<qsizetype>(events.size()));
    // erase_if keeps order: identifiers a, none, a, b leave a, none, b.
    std::erase_if(events, [&](const MarluneEvent* event) {
        if (!event->id)
            return false;
        if (seen.contains(*event->id))
            return true;
        seen.insert(*event->id);
        return false;
    });
}

QList<MarluneEvent> copied(const std::vector<const MarluneEvent*>& events)
{
    QList<MarluneEvent> list;
    list.reserve(static_cast<qsizetype>(events.size()));
    for (const MarluneEvent* event : events)
        list.append(*event);
    return list;
}

} // namespace

std::shared_ptr<Firestore> FirestoreService::db()
{
    // Fetched on first use. If it comes back empty, the next call asks again.
    if (!m_db)
        m_db = Firestore::firestore();
    return m_db;
}

// ---- Opening the streams --------------------------------------------------------------------

template <typename T>
FirestoreService::Stream<T> FirestoreService::listenByUser(const QString& collection, const QString& userField,
                                                           const QString& userId, SnapshotHandler<T> handle)
{
    Stream<T> stream;
    const Continuation<T> continuation = stream.continuation();
    const auto database = db();
    if (!database) {
        // A missing database ends in one failure and no termination handler, since there is no
        // registration to remove.
        continuation.yield(ListenerResult<T>::failure(notConfiguredError()));
        return stream;
    }
    const ListenerRegistration registration =
        database->collection(collection)
            .whereField(userField, Value::string(userId))
            .addSnapshotListener(
                [continuation, handle](Snapshot snapshot, Error error) { handle(continuation, snapshot, error); });
    // Ending the stream removes the registration, so no further callbacks arrive.
    continuation.setOnTermination([registration] { registration.remove(); });
    return stream;
}

FirestoreService::Stream<UserWebhook> FirestoreService::listenToWebhooks(const QString& userId)
{
    // Owned webhooks: documents of "webhooks" whose userId equals the given user.
    return listenByUser<UserWebhook>(QStringLiteral("webhooks"), QStringLiteral("userId"), userId,
                                     &FirestoreService::handleWebhooksSnapshot);
}

FirestoreService::Stream<SharedWebhook> FirestoreService::listenToSharedWebhooks(const QString& userId)
{
    // Shared webhooks: "webhookAccess" documents naming the user as viewer.
    return listenByUser<SharedWebhook>(QStringLiteral("webhookAccess"), QStringLiteral("viewerUserId"), userId,
                                       &FirestoreService::handleSharedWebhooksSnapshot);
}

FirestoreService::Stream<MarluneEvent> FirestoreService::listenToEvents(const QString& userId,
                                                                        const QStringList& webhookIds,
                                                                        const QStringList& sharedWebhookIds, int limit)
{
    Stream<MarluneEvent> stream;
    const bool hasSharedQuery = !sharedWebhookIds.isEmpty();
    // Every listener closure holds this through shared_ptr, so both callbacks update the same
    // lists and flags for as long as either registration lives.
    auto state = std::make_shared<EventsListenState>(EventsListenState{
        stream.continuation(), {}, {}, webhookIds, limit, !webhookIds.isEmpty(), hasSharedQuery, hasSharedQuery});
    // With no identifiers, no query opens and nothing is yielded, unlike yieldNoEvents, which
    // yields one empty list.
    if (webhookIds.isEmpty() && sharedWebhookIds.isEmpty())
        return stream;
    const auto database = db();
    if (!database) {
        state->continuation.yield(ListenerResult<MarluneEvent>::failure(notConfiguredError()));
        return stream;
    }

    const QString events = QStringLiteral("events");
    const QString timestamp = QStringLiteral("timestamp");
    const QString webhookIdField = QStringLiteral("webhookId");
    std::vector<ListenerRegistration> registrations;
    if (!webhookIds.isEmpty()) {
        Query own = database->collection(events).whereField(QStringLiteral("userId"), Value::string(userId));
        // With several own webhooks the query takes all of the user's events, whatever their webhook.
        if (webhookIds.size() == 1)
            own = own.whereField(webhookIdField, Value::string(webhookIds.first()));
        // Each query is limited on its own, so up to twice the limit can reach the merge, which
        // cuts back to the limit.
        registrations.push_back(
            own.order(timestamp, true).limit(limit).addSnapshotListener([state](Snapshot snapshot, Error error) {
                handleOwnEventsSnapshot(*state, snapshot, error);
            }));
    }
    if (!sharedWebhookIds.isEmpty()) {
        Value::Array ids;
        // Only the first kMaxSharedWebhookIds identifiers go into the in-filter; the rest get no
        // shared events.
        for (const QString& id : sharedWebhookIds.mid(0, kMaxSharedWebhookIds))
            ids.push_back(Value::string(id));
        // Shared events must list the user in authorizedUids and belong to one of the chosen
        // webhooks.
        const Query shared = database->collection(events)
                                 .whereFieldArrayContains(QStringLiteral("authorizedUids"), Value::string(userId))
                                 .whereFieldIn(webhookIdField, ids)
                                 .order(timestamp, true)
                                 .limit(limit);
        registrations.push_back(shared.addSnapshotListener(
            [state](Snapshot snapshot, Error error) { handleSharedEventsSnapshot(*state, snapshot, error); }));
    }
    // Captured by copy, so the handler removes every registration that was opened.
    state->continuation.setOnTermination([registrations] { removeListeners(registrations); });
    return stream;
}

FirestoreService::Stream<MarluneEvent> FirestoreService::yieldNoEvents()
{
    Stream<MarluneEvent> stream;
    // One empty success goes out at once, and no listener is opened.
    stream.continuation().yield(ListenerResult<MarluneEvent>::success({}));
    return stream;
}

// ---- Snapshot handlers ----------------------------------------------------------------------

template <typename T> QList<T> FirestoreService::decodeDocuments(const std::optional<QuerySnapshot>& snapshot)
{
    return decodeEach<T>(snapshot, [](T&, const DocumentSnapshot&) {});
}

// Explicit instantiations for the three record types, so code in other files can call the member
// template without its definition.
template QList<UserWebhook> FirestoreService::decodeDocuments<UserWebhook>(const std::optional<QuerySnapshot>&);
template QList<SharedWebhook> FirestoreService::decodeDocuments<SharedWebhook>(const std::optional<QuerySnapshot>&);
template QList<MarluneEvent> FirestoreService::decodeDocuments<MarluneEvent>(const std::optional<QuerySnapshot>&);

void FirestoreService::handleWebhooksSnapshot(const Continuation<UserWebhook>& continuation, const Snapshot& snapshot,
                                              const Error& error)
{
    if (error) {
        // On error the previous list is not replaced; the stream only receives the failure.
        continuation.yield(ListenerResult<UserWebhook>::failure(*error));
        return;
    }
    QList<UserWebhook> webhooks = decodeDocuments<UserWebhook>(snapshot);
    // The sort is stable: primaries move ahead and each group keeps snapshot order, so A, P1, B,
    // P2 becomes P1, P2, A, B.
    std::stable_sort(webhooks.begin(), webhooks.end(),
                     [](const UserWebhook& a, const UserWebhook& b) { return a.isPrimary && !b.isPrimary; });
    continuation.yield(ListenerResult<UserWebhook>::success(std::move(webhooks)));
}

void FirestoreService::handleSharedWebhooksSnapshot(const Continuation<SharedWebhook>& continuation,
                                                    const Snapshot& snapshot, const Error& error)
{
    if (error) {
        continuation.yield(ListenerResult<SharedWebhook>::failure(*error));
        return;
    }
    QList<SharedWebhook> webhooks = decodeEach<SharedWebhook>(
        snapshot, [](SharedWebhook& webhook, const DocumentSnapshot& document) { webhook.id = document.documentId(); });
    continuation.yield(ListenerResult<SharedWebhook>::success(std::move(webhooks)));
}

void FirestoreService::handleOwnEventsSnapshot(EventsListenState& state, const Snapshot& snapshot, const Error& error)
{
    // Reads and clears the wait flag in one step. The first answer ends the wait for own events
    // whether it is a list or an error.
    const bool isFirstAnswer = std::exchange(state.awaitsOwn, false);
    if (error) {
        state.continuation.yield(ListenerResult<MarluneEvent>::failure(*error));
        // The shared events held back for this answer go out now; later failures change nothing
        // that was published.
        if (isFirstAnswer && state.hasSharedQuery)
            publishMergedEvents(state);
        return;
    }
    state.ownEvents = decodeDocuments<MarluneEvent>(snapshot);
    // True only for the first own list that arrives after a merged list has already gone out, as
    // after an initial own error. That list is then passed along with the publish.
    const bool joinsLate = !std::exchange(state.hasOwnList, true) && state.hasPublished;
    publishMergedEvents(state, joinsLate ? state.ownEvents : QList<MarluneEvent>());
}

void FirestoreService::handleSharedEventsSnapshot(EventsListenState& state, const Snapshot& snapshot,
                                                  const Error& error)
{
    // Any shared answer, list or error, ends the wait for shared events.
    state.awaitsShared = false;
    if (error && !state.webhookIds.isEmpty()) {
        // The own events still come through; the shared ones stay as last delivered.
        qCWarning(foundation::lcFirestore).noquote().nospace()
            << "[FirestoreService] Shared events query failed (non-fatal): " << error->localizedDescription();
        // Publishes the own events with the shared list last decoded, which is empty if none has
        // arrived.
        publishMergedEvents(state);
        return;
    }
    if (error) {
        // Without own webhooks the shared query is the only source, so its error becomes the
        // stream's failure.
        state.continuation.yield(ListenerResult<MarluneEvent>::failure(*error));
        return;
    }
    state.sharedEvents = decodeDocuments<MarluneEvent>(snapshot);
    const bool joinsLate = !std::exchange(state.hasSharedList, true) && state.hasPublished;
    publishMergedEvents(state, joinsLate ? state.sharedEvents : QList<MarluneEvent>());
}

// ---- Merging --------------------------------------------------------------------------------

void FirestoreService::publishMergedEvents(EventsListenState& state, QList<MarluneEvent> baseline)
{
    // Example: the own answer arrives first and returns here while shared is still awaited. The
    // shared answer then publishes both.
    if (state.awaitsOwn || state.awaitsShared)
        return;
    state.hasPublished = true;
    state.continuation.yield(ListenerResult<MarluneEvent>::success(
        mergedEvents(state.ownEvents, state.sharedEvents, state.limit), std::move(baseline)));
}

QList<MarluneEvent> FirestoreService::mergedEvents(const QList<MarluneEvent>& own, const QList<MarluneEvent>& shared,
                                                   int limit)
{
    std::vector<const MarluneEvent*> events;
    // Own events go in first. So when an event is in both lists, the own copy survives the
    // identifier pass, and among equal timestamps the stable sort keeps own events ahead.
    events.reserve(static_cast<std::size_t>(own.size() + shared.size()));
    for (const MarluneEvent& event : own)
        events.push_back(&event);
    for (const MarluneEvent& event : shared)
        events.push_back(&event);
    keepFirstOfEachIdentifier(events);
    std::stable_sort(events.begin(), events.end(),
                     [](const MarluneEvent* a, const MarluneEvent* b) { return a->timestamp > b->timestamp; });
    // A negative limit counts as zero. Example: own e1 at 5 and e2 at 3, shared e2 at 3 and e3 at
    // 4, limit 2. The shared e2 drops, the sort gives e1, e3, e2, and the cut leaves e1, e3.
    if (events.size() > static_cast<std::size_t>(std::max(limit, 0)))
        events.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return copied(events);
}

// Applies the same first-wins rule as the merge, without sorting or a limit.
QList<MarluneEvent> FirestoreService::removeDuplicateEvents(const QList<MarluneEvent>& events)
{
    std::vector<const MarluneEvent*> kept;
    kept.reserve(static_cast<std::size_t>(events.size()));
    for (const MarluneEvent& event : events)
        kept.push_back(&event);
    keepFirstOfEachIdentifier(kept);
    return copied(kept);
}

void FirestoreService::removeListeners(const std::vector<ListenerRegistration>& registrations)
{
    // Each registration passed is removed; an empty list does nothing.
    for (const ListenerRegistration& registration : registrations)
        registration.remove();
}
