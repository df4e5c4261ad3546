#include "state/AppState.h"
#include "support/RecordBuilders.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"
#include "foundation/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/PrivateNotificationServer.h"
#include "support/QtPrinters.h"
#include "support/ScriptedBackend.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Reaches the events update, which only the events task calls in the application.
class AppStateTestAccess {
public:
    static void applyEventsUpdate(AppState& state, const QList<MarluneEvent>& events)
    {
        state.applyEventsUpdate(events);
    }
};

namespace {

using testsupport::ownWebhook;
using testsupport::sharedWebhook;

// An event whose document identifier, title and time the test gives.
MarluneEvent event(const QString& id, const QString& title, std::int64_t seconds,
                   const QString& webhookId = QStringLiteral("w-none"))
{
    return testsupport::event(id, {.webhookId = webhookId, .seconds = seconds, .title = title});
}

class NewEventNotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(defaults.isValid());
        foundation::UserDefaults::setStandardDirectory(defaults.path());
        ASSERT_TRUE(notificationServer.start());
        state = std::make_unique<AppState>();
    }
    void TearDown() override
    {
        state.reset();
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    void update(const QList<MarluneEvent>& events) { AppStateTestAccess::applyEventsUpdate(*state, events); }

    // The titles of the notifications posted since the last call. A marker notification added
    // after them arrives after them, so once it is there nothing else is on its way.
    QStringList postedTitles()
    {
        const QString marker = QStringLiteral("marker %1").arg(++markers);
        state->notificationService().notify(event(marker, marker, 0), std::nullopt);
        EXPECT_TRUE(notificationServer.waitForSummary(marker));
        QStringList titles;
        const auto& calls = notificationServer.server().notifyCalls();
        for (qsizetype i = seen; i < calls.size() && calls[i].summary != marker; ++i)
            titles.append(calls[i].summary);
        seen = calls.size();
        return titles;
    }

    QTemporaryDir defaults;
    testsupport::PrivateNotificationServer notificationServer;
    std::unique_ptr<AppState> state;
    int markers = 0;
    qsizetype seen = 0;
};

// The events e`newest` down to e`oldest`, newest first, event i timed at 1000 + i seconds.
QList<MarluneEvent> numberedEvents(int newest, int oldest)
{
    QList<MarluneEvent> events;
    for (int i = newest; i >= oldest; --i)
        events.append(event(QStringLiteral("e%1").arg(i), QStringLiteral("Event %1").arg(i), 1000 + i));
    return events;
}

QList<MarluneEvent> fiftyEvents()
{
    return numberedEvents(50, 1);
}

} // namespace

TEST_F(NewEventNotificationTest, FirstListIsShownButNotNotified)
{
    QSignalSpy eventsChanged(state.get(), &AppState::eventsChanged);
    const QList<MarluneEvent> events = fiftyEvents();
    update(events);
    EXPECT_EQ(state->events(), events);
    EXPECT_EQ(eventsChanged.count(), 1);
    EXPECT_TRUE(state->hasReceivedInitialEventSnapshot());
    EXPECT_EQ(postedTitles(), QStringList());
}

TEST_F(NewEventNotificationTest, EqualListPostsNothingAndTellsNoObserver)
{
    update(fiftyEvents());
    QSignalSpy eventsChanged(state.get(), &AppState::eventsChanged);
    update(fiftyEvents());
    EXPECT_EQ(eventsChanged.count(), 0);
    EXPECT_EQ(postedTitles(), QStringList());
}

// Keys are texts: an id written with a combining accent is the same key as the precomposed one.
TEST_F(NewEventNotificationTest, CanonicallyEquivalentKeyIsNotFresh)
{
    update({event(QStringLiteral("caf\u00e9"), QStringLiteral("Coffee"), 1)});
    update({event(QStringLiteral("cafe\u0301"), QStringLiteral("Coffee"), 1)});
    EXPECT_EQ(postedTitles(), QStringList());
}

// The list is newest first; the notifications go out oldest first, and events of one time keep
// their order in the list (enough of them that an unstable sort would reorder them).
TEST_F(NewEventNotificationTest, FreshEventsArePostedOldestFirstKeepingListOrderOnEqualTimes)
{
    const MarluneEvent old = event(QStringLiteral("old"), QStringLiteral("old"), 10);
    update({old});

    QList<MarluneEvent> events;
    QStringList expected[3];
    for (int i = 0; i < 24; ++i) {
        const int age = i % 3; // 0 newest
        const QString name = QStringLiteral("e%1").arg(i);
        events.append(event(name, name, 100 - age));
        expected[2 - age].append(name);
    }
    events.append(old);
    update(events);

    EXPECT_EQ(state->events(), events);
    EXPECT_EQ(postedTitles(), expected[0] + expected[1] + expected[2]);
}

TEST_F(NewEventNotificationTest, OlderEventBackInTheListIsFresh)
{
    const MarluneEvent newer = event(QStringLiteral("n"), QStringLiteral("newer"), 20);
    const MarluneEvent older = event(QStringLiteral("o"), QStringLiteral("older"), 10);
    update({newer});
    update({older});
    EXPECT_EQ(postedTitles(), QStringList{QStringLiteral("older")});
}

// A full list is the newest fifty of more: when events leave it, older ones that were always
// there come back into it. Only events newer than its oldest can be new.
TEST_F(NewEventNotificationTest, AfterAFullListOnlyEventsNewerThanItsOldestAreFresh)
{
    const MarluneEvent backIn = event(QStringLiteral("e0"), QStringLiteral("Event 0"), 1000);
    const MarluneEvent newOne = event(QStringLiteral("n"), QStringLiteral("new"), 2000);
    struct Case {
        const char* name;
        QList<MarluneEvent> before;
        QList<MarluneEvent> after;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"a deletion brings an older event back", fiftyEvents(), numberedEvents(49, 1) + QList{backIn}, {}},
        {"a new event beside two deletions",
         fiftyEvents(),
         QList{newOne} + numberedEvents(48, 1) + QList{backIn},
         {"new"}},
        {"an event at the oldest time",
         fiftyEvents(),
         numberedEvents(49, 1) + QList{event(QStringLiteral("tie"), QStringLiteral("tie"), 1001)},
         {}},
        {"a list that was not full holds every older event",
         numberedEvents(50, 2),
         numberedEvents(50, 2) + QList{backIn},
         {"Event 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        update(c.before);
        postedTitles();
        update(c.after);
        EXPECT_EQ(state->events(), c.after);
        EXPECT_EQ(postedTitles(), c.expected);
    }
}

// Fresh means not in the previous list; two events of one list with the same key are both
// posted, under the same identifier, and neither is fresh in the next list.
TEST_F(NewEventNotificationTest, TwoFreshEventsWithOneKeyAreBothPosted)
{
    update({});
    MarluneEvent first = event(QString(), QStringLiteral("Hi"), 90, QStringLiteral("abc"));
    MarluneEvent second = first;
    second.id.reset();
    second.body = QStringLiteral("second body");
    update({first, second});
    EXPECT_EQ(postedTitles(), (QStringList{QStringLiteral("Hi"), QStringLiteral("Hi")}));
    const auto& calls = notificationServer.server().notifyCalls();
    EXPECT_EQ(calls[1].body, QStringLiteral("second body"));
    EXPECT_EQ(calls[1].replacesId, calls[0].answeredId);

    update({first, second, event(QStringLiteral("x"), QStringLiteral("X"), 80)});
    EXPECT_EQ(postedTitles(), QStringList{QStringLiteral("X")});
}

// Own webhooks before shared ones; "Standard", exactly, shows as "Default" for both; a webhook in
// neither list gives no name.
TEST_F(NewEventNotificationTest, TitlesNameTheEventsWebhook)
{
    state->setWebhooks({ownWebhook(QStringLiteral("w1"), QStringLiteral("Alarms")),
                        ownWebhook(QStringLiteral("w2"), QStringLiteral("Standard")),
                        ownWebhook(QStringLiteral("w4"), QStringLiteral("standard")),
                        ownWebhook(QStringLiteral("w1"), QStringLiteral("Second own"))});
    state->setSharedWebhooks({sharedWebhook(QStringLiteral("w1"), QStringLiteral("Shared alarms")),
                              sharedWebhook(QStringLiteral("w3"), QStringLiteral("Standard")),
                              sharedWebhook(QStringLiteral("w5"), QStringLiteral("Garden"))});
    update({});
    update({event(QStringLiteral("6"), QString(), 6, QStringLiteral("w9")),
            event(QStringLiteral("5"), QString(), 5, QStringLiteral("w5")),
            event(QStringLiteral("4"), QStringLiteral("four"), 4, QStringLiteral("w4")),
            event(QStringLiteral("3"), QStringLiteral("three"), 3, QStringLiteral("w3")),
            event(QStringLiteral("2"), QStringLiteral("two"), 2, QStringLiteral("w2")),
            event(QStringLiteral("1"), QStringLiteral("one"), 1, QStringLiteral("w1"))});
    EXPECT_EQ(postedTitles(), (QStringList{QStringLiteral("[Alarms] one"), QStringLiteral("[Default] two"),
                                           QStringLiteral("[Default] three"), QStringLiteral("[standard] four"),
                                           QStringLiteral("[Garden] New Event"), QStringLiteral("New Marlune Event")}));
}

namespace {

using firebase::firestore::DocumentSnapshot;
using firebase::firestore::Firestore;
using firebase::firestore::QuerySnapshot;
using testsupport::ScriptedBackend;

// An "events" document of the paired user "u1" whose title is its identifier.
DocumentSnapshot eventDocument(const QString& id, std::int64_t seconds, const QString& webhookId = "w1")
{
    return testsupport::eventDocument(
        id,
        {.userId = "u1", .webhookId = webhookId, .seconds = seconds, .title = id, .authorizedUids = QStringList{"u1"}});
}

QList<DocumentSnapshot> numberedDocuments(int newest, int oldest)
{
    QList<DocumentSnapshot> documents;
    for (int i = newest; i >= oldest; --i)
        documents.append(eventDocument(QStringLiteral("e%1").arg(i), 1000 + i));
    return documents;
}

// A paired state object whose events tasks listen on a backend that the test drives by hand.
class EventsTaskNotificationTest : public NewEventNotificationTest {
protected:
    void SetUp() override
    {
        Firestore::configure(QStringLiteral("project-1"), backend);
        NewEventNotificationTest::SetUp();
        pair();
    }
    void TearDown() override
    {
        NewEventNotificationTest::TearDown();
        testsupport::drainEvents();
        Firestore::reset();
    }
    void pair()
    {
        state->setPairedUserId(QStringLiteral("u1"));
        state->setIsPaired(true);
    }

    // Starts a new events task as a webhook list does and returns the listeners its queries
    // registered, the own one first.
    std::vector<ScriptedBackend::ListenerId> startEventsTask(const QStringList& own, const QStringList& shared = {})
    {
        const std::size_t before = backend->listeners().size();
        state->startListeningToEvents(own, shared);
        testsupport::drainEvents();
        std::vector<ScriptedBackend::ListenerId> ids;
        for (std::size_t i = before; i < backend->listeners().size(); ++i)
            ids.push_back(backend->listeners()[i].id);
        return ids;
    }
    void send(ScriptedBackend::ListenerId id, const QList<DocumentSnapshot>& documents)
    {
        backend->send(id, QuerySnapshot{{documents.begin(), documents.end()}});
    }
    // Delivers a list and waits until the running task has applied it, beside `alsoHeld`
    // events that the other query delivered.
    void deliver(ScriptedBackend::ListenerId id, const QList<DocumentSnapshot>& documents, qsizetype alsoHeld = 0)
    {
        send(id, documents);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return state->hasReceivedInitialEventSnapshot() && state->events().size() == documents.size() + alsoHeld;
        }));
        testsupport::drainEvents();
    }

    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
};

} // namespace

// The first list of a task that replaces one notifies the events newer than the newest of the
// list before, of a webhook that the queries before covered; every other event it shows may
// have been there all along.
TEST_F(EventsTaskNotificationTest, FirstListOfANewTaskNotifiesOnlyEventsNewerThanTheListItReplaces)
{
    const DocumentSnapshot a = eventDocument("a", 100);
    const DocumentSnapshot b = eventDocument("b", 90);
    const DocumentSnapshot n = eventDocument("n", 110);
    struct Case {
        const char* name;
        std::optional<QList<DocumentSnapshot>> before; // none: the task before delivered nothing
        bool disconnects;
        QStringList sharedAfter;
        QList<DocumentSnapshot> ownAfter;
        QList<DocumentSnapshot> sharedEventsAfter;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"no new event", QList{a, b}, false, {}, {a, b}, {}, {}},
        {"a new event", QList{a, b}, false, {}, {n, a, b}, {}, {"n"}},
        {"one at the newest time", QList{a, b}, false, {}, {eventDocument("t", 100), a, b}, {}, {}},
        {"one missing before, older than its newest", QList{a, b}, false, {}, {a, eventDocument("m", 95), b}, {}, {}},
        {"events of a webhook the list before did not cover",
         QList{a, b},
         false,
         {"s1"},
         {n, a, b},
         {eventDocument("s", 200, "s1")},
         {"n"}},
        {"a list before that was empty", QList<DocumentSnapshot>{}, false, {}, {n}, {}, {}},
        {"no list before: the first task", std::nullopt, false, {}, {n, a, b}, {}, {}},
        {"a list before Disconnect", QList{a, b}, true, {}, {n, a, b}, {}, {}},
        {"a full list before",
         numberedDocuments(50, 1),
         false,
         {},
         QList{eventDocument("new", 2000)} + numberedDocuments(48, 1) + QList{eventDocument("e0", 1000)},
         {},
         {"new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->disconnect();
        pair();
        const auto first = startEventsTask({"w1"});
        if (c.before)
            deliver(first[0], *c.before);
        if (c.disconnects) {
            state->disconnect();
            pair();
        }
        postedTitles();

        const auto second = startEventsTask({"w1"}, c.sharedAfter);
        if (!c.sharedAfter.isEmpty())
            send(second[1], c.sharedEventsAfter);
        deliver(second[0], c.ownAfter, c.sharedEventsAfter.size());
        EXPECT_TRUE(state->hasReceivedInitialEventSnapshot());
        EXPECT_EQ(postedTitles(), c.expected);

        // Later lists of the new task compare with the list before them as usual.
        const QList<DocumentSnapshot> later = QList{eventDocument("later", 3000)} + c.ownAfter;
        deliver(second[0], later.mid(0, 50), c.sharedEventsAfter.size());
        EXPECT_EQ(postedTitles(), QStringList{"later"});
    }
}

// Every webhook list restarts the events listener. An event written around the restart reaches
// the old task, the new one or both; it is notified once whichever it is.
TEST_F(EventsTaskNotificationTest, AnEventAroundARestartIsNotifiedOnce)
{
    const QList<DocumentSnapshot> before{eventDocument("a", 100), eventDocument("b", 90)};
    const QList<DocumentSnapshot> after = QList{eventDocument("n", 110)} + before;
    enum class OldTask { applies, hasItBuffered, neverSees };
    const std::pair<OldTask, const char*> cases[] = {{OldTask::applies, "the old task applies it"},
                                                     {OldTask::hasItBuffered, "the old task has it in its buffer"},
                                                     {OldTask::neverSees, "only the new task gets it"}};
    for (const auto& [old, name] : cases) {
        SCOPED_TRACE(name);
        state->disconnect();
        pair();
        const auto first = startEventsTask({"w1"});
        deliver(first[0], before);
        postedTitles();

        if (old == OldTask::applies)
            deliver(first[0], after);
        if (old == OldTask::hasItBuffered)
            send(first[0], after);
        const auto second = startEventsTask({"w1"});
        send(first[0], after); // what the old listener delivers once stopped reaches nobody
        deliver(second[0], after);
        EXPECT_EQ(postedTitles(), QStringList{"n"});
    }
}

// A query that failed at first and comes back later shows events that were there all along;
// only what arrives after it has come back is news.
TEST_F(EventsTaskNotificationTest, AQueryThatComesBackAfterFailingNotifiesOnlyWhatIsNewAfterIt)
{
    const firebase::firestore::FirestoreError denied(firebase::firestore::ErrorCode::PermissionDenied,
                                                     QStringLiteral("denied"));
    const auto first = startEventsTask({"w1"}, {"s1"});
    send(first[1], {eventDocument("s", 50, "s1")});
    deliver(first[0], {eventDocument("a", 100), eventDocument("b", 90)}, 1);
    postedTitles();

    const auto second = startEventsTask({"w1"}, {"s1"});
    backend->send(second[0], std::nullopt, denied);
    deliver(second[1], {eventDocument("s", 50, "s1")});
    EXPECT_EQ(postedTitles(), QStringList{});

    // The own query comes back with events older and newer than the shared one, all known before.
    deliver(second[0], {eventDocument("c", 95), eventDocument("a", 100), eventDocument("b", 90)}, 1);
    EXPECT_EQ(postedTitles(), QStringList{});
    deliver(second[0], {eventDocument("n", 200), eventDocument("c", 95), eventDocument("a", 100)}, 1);
    EXPECT_EQ(postedTitles(), QStringList{"n"});
}

namespace {

// The whole chain over an in-memory database: webhook lists restart the events listener.
class ListenerChainNotificationTest : public NewEventNotificationTest {
protected:
    void SetUp() override
    {
        db.setDocument("webhooks/own",
                       testsupport::webhookFields({.webhookId = "w1", .userId = "u1", .isPrimary = true}));
        db.setDocument("events/a", testsupport::eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
        Firestore::configure(QStringLiteral("project-1"), backend);
        NewEventNotificationTest::SetUp();
        state->setPairedUserId(QStringLiteral("u1"));
        state->setIsPaired(true);
    }
    void TearDown() override
    {
        NewEventNotificationTest::TearDown();
        testsupport::drainEvents();
        Firestore::reset();
    }

    std::shared_ptr<firebase::firestore::MemoryBackend> backend =
        std::make_shared<firebase::firestore::MemoryBackend>();
    firebase::firestore::MemoryDatabase& db = backend->database();
};

} // namespace

TEST_F(ListenerChainNotificationTest, AWebhookEditTogetherWithANewEventNotifiesItOnce)
{
    state->startListeningToWebhooks(QStringLiteral("u1"));
    state->startListeningToSharedWebhooks(QStringLiteral("u1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return state->events().size() == 1; }));
    testsupport::drainEvents();
    const auto firstTask = state->eventsTask();

    auto renamed = testsupport::webhookFields({.webhookId = "w1", .userId = "u1", .isPrimary = true});
    renamed.insert_or_assign("name", firebase::firestore::Value::string("Renamed"));
    db.setDocument("webhooks/own", renamed);
    db.setDocument("events/n", testsupport::eventFields({.userId = "u1", .webhookId = "w1", .seconds = 110}));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return state->eventsTask() != firstTask && state->hasReceivedInitialEventSnapshot() &&
               state->events().size() == 2;
    }));
    testsupport::drainEvents();
    const QStringList posted = postedTitles();
    EXPECT_EQ(posted.size(), 1) << qPrintable(posted.join(", "));

    // The edit alone notifies nothing.
    const auto secondTask = state->eventsTask();
    renamed.insert_or_assign("name", firebase::firestore::Value::string("Renamed again"));
    db.setDocument("webhooks/own", renamed);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return state->eventsTask() != secondTask && state->hasReceivedInitialEventSnapshot(); }));
    testsupport::drainEvents();
    EXPECT_EQ(postedTitles(), QStringList());
}
