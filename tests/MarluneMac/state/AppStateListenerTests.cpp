/*
 * Drives AppState's three listener tasks (own webhooks, shared webhooks, events) against a
 * Firestore backend chosen per test. The tests check which queries each task opens, when the
 * events task is restarted or left alone, and what stream failures and disconnects do to the
 * state. PairedStateTest points UserDefaults at a temporary directory, configures Firestore with
 * the backend and builds a state paired to u1. ListenerTasksTest seeds an in-memory database and
 * waits for the webhook lists to start the events task. ScriptedListenerTasksTest instead hands
 * every snapshot and error to the listeners itself.
 */
#include "state/AppState.h"
#include "support/RecordBuilders.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"
#include "foundation/UserDefaults.h"

#include "support/EventLoop.h"
#include "support/ScriptedBackend.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace firebase::firestore;
using namespace testsupport;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// True when any field filter of the query names the field, whatever its operator or value; the
// tests tell the own-events query (userId) from the shared one (authorizedUids) this way.
bool filtersOn(const QueryDefinition& query, const QString& field)
{
    return std::any_of(query.filters.begin(), query.filters.end(),
                       [&](const FieldFilter& f) { return f.field == field; });
}

// The error the tests inject into streams; they compare the state's error message with its
// localizedDescription.
const FirestoreError permissionDenied(ErrorCode::PermissionDenied,
                                      QStringLiteral("Missing or insufficient permissions."));

// A paired state object over a listener backend of the test's choice.
template <typename BackendType> class PairedStateTest : public ::testing::Test {
protected:
    // Storage and backend are set up before the AppState is built, so the state exists only once
    // both are in place.
    void SetUp() override
    {
        foundation::UserDefaults::setStandardDirectory(dir.path());
        Firestore::configure(QStringLiteral("project-1"), backend);
        state = std::make_unique<AppState>();
        // Pairs the state with u1, the user the seeded documents belong to; startListeningToEvents
        // does nothing without a paired user, as the unpaired test shows.
        state->setPairedUserId(QStringLiteral("u1"));
        state->setIsPaired(true);
    }
    void TearDown() override
    {
        // The state goes first, and the loop drains its ending tasks while Firestore is still
        // configured; Firestore is reset only after that.
        state.reset();
        drainEvents();
        Firestore::reset();
        // Sets the directory back to an empty path before the temporary one is removed.
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    QTemporaryDir dir;
    // Shared with Firestore::configure; the fixture keeps its own handle to inspect listeners and
    // to inject deliveries.
    std::shared_ptr<BackendType> backend = std::make_shared<BackendType>();
    std::unique_ptr<AppState> state;
};

// An in-memory database holding one own webhook with an event and one shared webhook with an
// event.
class ListenerTasksTest : public PairedStateTest<MemoryBackend> {
protected:
    // Documents are written before the base SetUp, so they exist before the state is built. The
    // shared event belongs to another user and reaches u1 only through authorizedUids.
    void SetUp() override
    {
        db.setDocument("webhooks/own", webhookFields({.webhookId = "w1", .userId = "u1", .isPrimary = true}));
        db.setDocument("webhookAccess/shared", sharedWebhookFields({.webhookId = "s1", .viewerUserId = "u1"}));
        db.setDocument("events/ownEvent", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
        db.setDocument(
            "events/sharedEvent",
            eventFields({.userId = "owner", .webhookId = "s1", .seconds = 200, .authorizedUids = QStringList{"u1"}}));
        PairedStateTest::SetUp();
    }

    // The two webhook lists in turn start the events task. ASSERT_TRUE here returns only from this
    // helper, not from the calling test. The final drain lets the chain's earlier events listeners
    // be stopped, so the listener counts that follow are stable.
    void startAndWaitForEvents()
    {
        state->startListeningToWebhooks(QStringLiteral("u1"));
        state->startListeningToSharedWebhooks(QStringLiteral("u1"));
        ASSERT_TRUE(waitUntil([&] { return state->events().size() == 2; }));
        drainEvents();
    }
    // Active listeners whose query targets the collection, kept in the backend's order.
    std::vector<MemoryBackend::Listener> listenersOn(const QString& collection) const
    {
        std::vector<MemoryBackend::Listener> result;
        for (const auto& listener : backend->activeListeners())
            if (listener.query.collection == collection)
                result.push_back(listener);
        return result;
    }
    // Returns the first matching active listener. If none matches it records a non-fatal failure
    // and returns a default listener, so the caller goes on with an empty id.
    MemoryBackend::Listener listenerFiltering(const QString& collection, const QString& field) const
    {
        for (const auto& listener : listenersOn(collection))
            if (filtersOn(listener.query, field))
                return listener;
        ADD_FAILURE() << "no listener on " << collection.toStdString() << " filters on " << field.toStdString();
        return {};
    }

    // Valid because the base class, and with it backend, is constructed before this member.
    MemoryDatabase& db = backend->database();
};

} // namespace

TEST_F(ListenerTasksTest, WebhookListsFillTheStateAndDriveOneEventsListenerOverBoth)
{
    startAndWaitForEvents();
    EXPECT_EQ(ids(state->webhooks()), QStringList{"own"});
    EXPECT_EQ(ids(state->sharedWebhooks()), QStringList{"shared"});
    // Expected newest first: sharedEvent has seconds 200, ownEvent 100.
    EXPECT_EQ(ids(state->events()), (QStringList{"sharedEvent", "ownEvent"}));

    // Earlier events listeners of the chain are gone; one own and one shared query remain.
    const auto events = listenersOn("events");
    // The own query comes first among the remaining listeners, the shared query second.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(filtersOn(events[0].query, "userId"));
    EXPECT_TRUE(filtersOn(events[1].query, "authorizedUids"));
    EXPECT_FALSE(state->errorMessage().has_value());
}

TEST_F(ListenerTasksTest, EveryWebhookListRestartsTheEventsListenerEvenAnEqualOne)
{
    startAndWaitForEvents();
    // Kept to detect a replacement by comparison and to check that it gets cancelled.
    const std::optional<async::Task> before = state->eventsTask();
    state->setHasReceivedInitialEventSnapshot(true);
    QSignalSpy webhooksSpy(state.get(), &AppState::webhooksChanged);
    QSignalSpy eventsTaskSpy(state.get(), &AppState::eventsTaskChanged);
    QList<bool> flagValues;
    QObject::connect(state.get(), &AppState::hasReceivedInitialEventSnapshotChanged, state.get(),
                     [&] { flagValues.append(state->hasReceivedInitialEventSnapshot()); });

    // A field the record does not read: the decoded list is the same.
    Value::Map fields = webhookFields({.webhookId = "w1", .userId = "u1", .isPrimary = true});
    fields.emplace("unread", Value::string("x"));
    db.setDocument("webhooks/own", fields);
    // Waits for a new task rather than a list change, because the decoded webhooks are equal and
    // webhooksChanged stays silent.
    ASSERT_TRUE(waitUntil([&] { return state->eventsTask() != before; }));
    drainEvents();
    EXPECT_EQ(webhooksSpy.count(), 0);
    EXPECT_EQ(eventsTaskSpy.count(), 1);
    EXPECT_TRUE(before->isCancelled());
    ASSERT_FALSE(flagValues.isEmpty());
    EXPECT_FALSE(flagValues.first()) << "the restart resets the first-list flag";
    EXPECT_EQ(listenersOn("events").size(), 2u);
    EXPECT_EQ(ids(state->events()), (QStringList{"sharedEvent", "ownEvent"}));

    // A changed list restarts it the same way.
    db.setDocument("webhooks/second", webhookFields({.webhookId = "w2", .userId = "u1", .isPrimary = true}));
    ASSERT_TRUE(waitUntil([&] { return state->webhooks().size() == 2; }));
    drainEvents();
    EXPECT_EQ(eventsTaskSpy.count(), 2);
    // With two own webhooks, w1 and w2, the own query can no longer filter on a single webhookId.
    EXPECT_FALSE(filtersOn(listenerFiltering("events", "userId").query, "webhookId"))
        << "two own webhooks: the own query no longer filters on one";
}

TEST_F(ListenerTasksTest, AStreamFailureSetsTheErrorAndRestartsNothing)
{
    struct Case {
        const char* collection;
        const char* field;
    };
    // Each pass injects the error into one of the four listeners open after startup. Disconnecting
    // and re-pairing at the end of the pass lets the next pass start fresh tasks.
    for (const Case c : {Case{"webhooks", "userId"}, Case{"webhookAccess", "viewerUserId"}, Case{"events", "userId"},
                         Case{"events", "authorizedUids"}}) {
        SCOPED_TRACE(std::string(c.collection) + " " + c.field);
        startAndWaitForEvents();
        // Clears any earlier pass's error and sets the flag, so that an unwanted reset would show.
        state->setErrorMessage(std::nullopt);
        state->setHasReceivedInitialEventSnapshot(true);
        const auto eventsTask = state->eventsTask();
        const auto webhooks = state->webhooks();
        const auto events = state->events();

        backend->injectError(listenerFiltering(c.collection, c.field).id, permissionDenied);
        drainEvents();
        if (std::string(c.field) == "authorizedUids") {
            // With an own query beside it, a shared-events failure is no failure of the stream.
            EXPECT_FALSE(state->errorMessage().has_value());
        } else {
            EXPECT_EQ(state->errorMessage(), permissionDenied.localizedDescription());
        }
        // Nothing is restarted: the same events task, not cancelled, the flag still set and both
        // lists unchanged.
        EXPECT_TRUE(state->eventsTask() == eventsTask);
        EXPECT_FALSE(eventsTask->isCancelled());
        EXPECT_TRUE(state->hasReceivedInitialEventSnapshot());
        EXPECT_EQ(state->webhooks(), webhooks);
        EXPECT_EQ(state->events(), events);
        state->disconnect();
        state->setPairedUserId(QStringLiteral("u1"));
        state->setIsPaired(true);
    }
}

TEST_F(ListenerTasksTest, StartingEventsWhileUnpairedChangesNothing)
{
    startAndWaitForEvents();
    state->setHasReceivedInitialEventSnapshot(true);
    // Only the user id is cleared; the running tasks keep going.
    state->setPairedUserId(std::nullopt);
    const auto running = state->eventsTask();
    QSignalSpy eventsTaskSpy(state.get(), &AppState::eventsTaskChanged);
    QSignalSpy flagSpy(state.get(), &AppState::hasReceivedInitialEventSnapshotChanged);

    // Would open a query for w9 if it ran; while unpaired, the task, the flag and the listeners
    // must all stay untouched.
    state->startListeningToEvents({"w9"}, {});
    drainEvents();
    EXPECT_TRUE(state->eventsTask() == running);
    EXPECT_FALSE(running->isCancelled());
    EXPECT_EQ(eventsTaskSpy.count(), 0);
    EXPECT_EQ(flagSpy.count(), 0);
    EXPECT_TRUE(state->hasReceivedInitialEventSnapshot());
    EXPECT_EQ(listenersOn("events").size(), 2u);
}

TEST_F(ListenerTasksTest, AUserWithoutWebhooksGetsOneEmptyEventsListAndNoEventsQuery)
{
    db.deleteDocument("webhooks/own");
    db.deleteDocument("webhookAccess/shared");
    // A placeholder event, so the wait below sees the list emptied rather than empty from the
    // start.
    state->setEvents({MarluneEvent{}});
    state->startListeningToWebhooks(QStringLiteral("u1"));
    state->startListeningToSharedWebhooks(QStringLiteral("u1"));
    ASSERT_TRUE(waitUntil([&] { return state->events().isEmpty(); }));
    drainEvents();
    EXPECT_TRUE(listenersOn("events").empty());
    ASSERT_TRUE(state->eventsTask().has_value());
    EXPECT_FALSE(state->eventsTask()->isFinished()) << "it waits until it is cancelled";
}

TEST_F(ListenerTasksTest, StartingAWebhookTaskCancelsAndReplacesTheRunningOne)
{
    // The spy exists before the first start, so both starts are counted.
    QSignalSpy spy(state.get(), &AppState::webhooksTaskChanged);
    state->startListeningToWebhooks(QStringLiteral("u1"));
    const auto first = state->webhooksTask();
    state->startListeningToWebhooks(QStringLiteral("u1"));
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(state->webhooksTask() == first);
    // One signal per start: the first sets the task and the second replaces it.
    EXPECT_EQ(spy.count(), 2);
    // The cancelled task finishes on its own, and only the replacement's listener remains.
    ASSERT_TRUE(waitUntil([&] { return first->isFinished() && !state->webhooks().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(listenersOn("webhooks").size(), 1u);
}

TEST_F(ListenerTasksTest, DisconnectCancelsTheThreeTasksAndRemovesEveryListener)
{
    startAndWaitForEvents();
    const auto events = state->eventsTask();
    const auto webhooks = state->webhooksTask();
    const auto shared = state->sharedWebhooksTask();
    // Stops so far come from the chain's earlier events listeners; only the four added by
    // disconnect are checked below.
    const std::size_t stoppedBefore = backend->stoppedListeners().size();
    QSignalSpy eventsSpy(state.get(), &AppState::eventsTaskChanged);
    QSignalSpy webhooksSpy(state.get(), &AppState::webhooksTaskChanged);
    QSignalSpy sharedSpy(state.get(), &AppState::sharedWebhooksTaskChanged);

    state->disconnect();
    EXPECT_TRUE(events->isCancelled() && webhooks->isCancelled() && shared->isCancelled());
    EXPECT_FALSE(state->eventsTask() || state->webhooksTask() || state->sharedWebhooksTask());
    EXPECT_EQ(eventsSpy.count() + webhooksSpy.count() + sharedSpy.count(), 3);
    EXPECT_TRUE(backend->activeListeners().empty());
    const auto& stopped = backend->stoppedListeners();
    // Stop order: own events, shared events, webhooks, then webhook access.
    ASSERT_EQ(stopped.size(), stoppedBefore + 4);
    EXPECT_TRUE(filtersOn(stopped[stoppedBefore].query, "userId") &&
                stopped[stoppedBefore].query.collection == "events");
    EXPECT_TRUE(filtersOn(stopped[stoppedBefore + 1].query, "authorizedUids"));
    EXPECT_EQ(stopped[stoppedBefore + 2].query.collection, "webhooks");
    EXPECT_EQ(stopped[stoppedBefore + 3].query.collection, "webhookAccess");

    // Writes after disconnect must reach nothing, and each cancelled task has finished once the
    // loop drains.
    db.setDocument("webhooks/later", webhookFields({.webhookId = "w5", .userId = "u1", .isPrimary = true}));
    db.setDocument("events/later", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 500}));
    drainEvents();
    EXPECT_TRUE(state->webhooks().isEmpty());
    EXPECT_TRUE(state->events().isEmpty());
    EXPECT_TRUE(events->isFinished() && webhooks->isFinished() && shared->isFinished());
}

TEST_F(ListenerTasksTest, ATaskWhoseStateIsGoneEndsWithoutOpeningItsStream)
{
    state->startListeningToWebhooks(QStringLiteral("u1"));
    const auto task = state->webhooksTask();
    // Destroyed before the loop runs the task: it must finish without opening or stopping any
    // listener.
    state.reset();
    drainEvents();
    EXPECT_TRUE(task->isFinished());
    EXPECT_TRUE(backend->activeListeners().empty());
    EXPECT_TRUE(backend->stoppedListeners().empty());
}

namespace {

// A backend whose every delivery the test makes by hand.
class ScriptedListenerTasksTest : public PairedStateTest<testsupport::ScriptedBackend> {
protected:
    // Snapshot of events documents named by the given ids; every one is owned by u1 on w1 at
    // seconds 100, so only the ids differ.
    QuerySnapshot events(std::initializer_list<const char*> names)
    {
        QuerySnapshot snapshot;
        for (const char* name : names)
            snapshot.documents.emplace_back(QStringLiteral("events/") + name,
                                            eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
        return snapshot;
    }
};

} // namespace

TEST_F(ScriptedListenerTasksTest, ACancelledEventsTaskDropsAListAlreadyInItsBuffer)
{
    // One own webhook and no shared ones, so only the own query opens.
    state->startListeningToEvents({"w1"}, {});
    drainEvents();
    ASSERT_EQ(backend->activeListeners().size(), 1u);
    const auto ownId = backend->activeListeners()[0].id;
    backend->send(ownId, events({"a"}));
    ASSERT_TRUE(waitUntil([&] { return state->events().size() == 1; }));

    backend->send(ownId, events({"a", "b"})); // buffered; the task has not run yet
    // Restarting before the buffered list is consumed cancels the task. The list with b must be
    // dropped, and the own listener must be stopped exactly once.
    state->startListeningToEvents({"w1"}, {});
    drainEvents();
    EXPECT_EQ(ids(state->events()), QStringList{"a"});
    EXPECT_EQ(backend->stopped(), std::vector<testsupport::ScriptedBackend::ListenerId>{ownId});
}

TEST_F(ScriptedListenerTasksTest, WebhookStreamsThatOnlyFailStartNoEventsTask)
{
    state->startListeningToWebhooks(QStringLiteral("u1"));
    state->startListeningToSharedWebhooks(QStringLiteral("u1"));
    drainEvents();
    ASSERT_EQ(backend->activeListeners().size(), 2u);
    for (const auto& listener : backend->activeListeners())
        backend->send(listener.id, std::nullopt, permissionDenied);
    drainEvents();
    EXPECT_EQ(state->errorMessage(), permissionDenied.localizedDescription());
    EXPECT_FALSE(state->eventsTask().has_value());
    EXPECT_EQ(backend->activeListeners().size(), 2u);
}
