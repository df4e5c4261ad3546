/*
 * Tests FirestoreService streams against two backends: a MemoryBackend that runs real queries over
 * an in-memory database, and a ScriptedBackend where the test pushes each snapshot or error per
 * listener. A StreamReader collects every ListenerResult a stream delivers, and waitUntil or
 * drainEvents run the event loop until those deliveries arrive. Firestore is configured globally,
 * so the fixture configures it in SetUp and resets it in TearDown, and the plain TESTs do both
 * themselves. Covered are how event queries are built from identifier lists, how own and shared
 * events merge and deduplicate, and how one query's failure affects what is published.
 */
#include "services/FirestoreService.h"
#include "support/RecordBuilders.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"

#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedBackend.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

#include <optional>

using namespace firebase::firestore;
using namespace testsupport;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

template <typename T> using Reader = testsupport::StreamReader<ListenerResult<T>>;

// A failed result has no list, so it maps to an empty list instead of dereferencing null.
template <typename T> QStringList ids(const ListenerResult<T>& result)
{
    return result.list() ? testsupport::ids(*result.list()) : QStringList();
}

// The merge tests compare titles because several events there share an identifier, and only the
// title tells the copies apart.
QStringList titles(const QList<MarluneEvent>& events)
{
    QStringList list;
    for (const MarluneEvent& e : events)
        list.append(e.title);
    return list;
}

// For example, numbered("s", 3) gives s0, s1, s2; the cases use it for 30 and 31 shared
// identifiers.
QStringList numbered(const QString& prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

FieldFilter equal(const QString& field, const QString& value)
{
    return {field, FieldFilter::Op::Equal, Value::string(value)};
}

class FirestoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override { Firestore::configure(QStringLiteral("project-1"), backend); }
    void TearDown() override { Firestore::reset(); }

    // Returns the listeners open right now, in the backend's order; tests index [0] when one query
    // is expected, or when the own query comes first.
    std::vector<QueryDefinition> activeQueries() const
    {
        std::vector<QueryDefinition> queries;
        for (const auto& listener : backend->activeListeners())
            queries.push_back(listener.query);
        return queries;
    }
    // "userId" picks the webhook query or the own-events query, and "authorizedUids" picks the
    // shared-events query. ADD_FAILURE does not stop the test, so 0 is returned and the test goes
    // on.
    MemoryBackend::ListenerId listenerOn(const QString& field) const
    {
        for (const auto& listener : backend->activeListeners())
            for (const FieldFilter& filter : listener.query.filters)
                if (filter.field == field)
                    return listener.id;
        ADD_FAILURE() << "no listener filters on " << field.toStdString();
        return 0;
    }

    // The backend must be declared before db, which is a reference into it. Each fixture instance
    // gets a fresh MemoryBackend, so tests share no documents.
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    MemoryDatabase& db = backend->database();
    FirestoreService service;
};

const FirestoreError permissionDenied(ErrorCode::PermissionDenied,
                                      QStringLiteral("Missing or insufficient permissions."));

} // namespace

TEST(FirestoreServiceDatabase, TakenOnFirstUseNotAtCreationAndThenKept)
{
    // This TEST has no fixture, so it clears any configuration left behind before building its
    // own.
    Firestore::reset();
    FirestoreService service;
    auto first = std::make_shared<MemoryBackend>();
    Firestore::configure(QStringLiteral("project-1"), first);
    Reader<UserWebhook> webhooks(service.listenToWebhooks(QStringLiteral("u1")));
    EXPECT_EQ(first->activeListeners().size(), 1u);

    auto second = std::make_shared<MemoryBackend>();
    Firestore::configure(QStringLiteral("project-2"), second);
    // The service was built while "project-2" was configured, but the new listener still appears
    // on the first backend: the database taken by the first stream is kept.
    Reader<SharedWebhook> shared(service.listenToSharedWebhooks(QStringLiteral("u1")));
    EXPECT_EQ(first->activeListeners().size(), 2u);
    EXPECT_TRUE(second->activeListeners().empty());
    webhooks.task().cancel();
    shared.task().cancel();
    // Cancellations are processed before reset, so no listener outlives this test's configuration.
    drainEvents();
    Firestore::reset();
}

TEST(FirestoreServiceDatabase, OpeningAStreamBeforeTheKitIsConfiguredDeliversAFailure)
{
    Firestore::reset();
    FirestoreService service;
    Reader<UserWebhook> webhooks(service.listenToWebhooks(QStringLiteral("u1")));
    // With Firestore unconfigured, the stream still starts and delivers exactly one result, an
    // error, rather than failing at the call.
    ASSERT_TRUE(waitUntil([&] { return webhooks.values().size() == 1; }));
    ASSERT_NE(webhooks.values()[0].error(), nullptr);
    EXPECT_EQ(webhooks.values()[0].error()->errorCode(), ErrorCode::FailedPrecondition);
    webhooks.task().cancel();
}

// Traced: b and d are primary, so they come first, then a and c, each group in snapshot order.
// "broken" cannot be decoded and is left out, and "other" belongs to u2, so the userId filter
// excludes it.
TEST_F(FirestoreServiceTest, WebhooksOfTheUserPrimaryFirstInSnapshotOrderUndecodableLeftOut)
{
    db.setDocument("webhooks/a", webhookFields({.webhookId = "wa", .userId = "u1", .isPrimary = false}));
    db.setDocument("webhooks/b", webhookFields({.webhookId = "wb", .userId = "u1", .isPrimary = true}));
    db.setDocument("webhooks/c", webhookFields({.webhookId = "wc", .userId = "u1", .isPrimary = false}));
    db.setDocument("webhooks/d", webhookFields({.webhookId = "wd", .userId = "u1", .isPrimary = true}));
    db.setDocument("webhooks/broken", {{"userId", Value::string("u1")}});
    db.setDocument("webhooks/other", webhookFields({.webhookId = "wo", .userId = "u2", .isPrimary = true}));

    Reader<UserWebhook> reader(service.listenToWebhooks(QStringLiteral("u1")));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));
    EXPECT_EQ(ids(reader.values()[0]), (QStringList{"b", "d", "a", "c"}));
    EXPECT_EQ(activeQueries()[0].filters, std::vector<FieldFilter>{equal("userId", "u1")});
    EXPECT_EQ(activeQueries()[0].collection, "webhooks");

    // After the error, the stream stays open: a second result arrives, and cancelling still has a
    // listener to remove.
    backend->injectError(listenerOn("userId"), permissionDenied);
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 2; }));
    ASSERT_NE(reader.values()[1].error(), nullptr);
    EXPECT_EQ(reader.values()[1].error()->localizedDescription(), permissionDenied.localizedDescription());

    reader.task().cancel();
    // Checked with no drainEvents, so cancelling removes the listener at once.
    EXPECT_TRUE(backend->activeListeners().empty());
}

TEST_F(FirestoreServiceTest, SharedWebhooksCarryTheirDocumentIdentifierInSnapshotOrder)
{
    db.setDocument("webhookAccess/x", sharedWebhookFields({.webhookId = "s1", .viewerUserId = "u1"}));
    db.setDocument("webhookAccess/y", sharedWebhookFields({.webhookId = "s2", .viewerUserId = "u1"}));
    db.setDocument("webhookAccess/z", sharedWebhookFields({.webhookId = "s3", .viewerUserId = "u2"}));

    Reader<SharedWebhook> reader(service.listenToSharedWebhooks(QStringLiteral("u1")));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));
    // The ids are the document names x and y, not the webhookId fields s1 and s2.
    EXPECT_EQ(ids(reader.values()[0]), (QStringList{"x", "y"}));
    EXPECT_EQ(activeQueries()[0].collection, "webhookAccess");
    EXPECT_EQ(activeQueries()[0].filters, std::vector<FieldFilter>{equal("viewerUserId", "u1")});
    reader.task().cancel();
}

// Each case lists the filter sets expected, one per query. One own webhook adds a webhookId
// equality, while two or more take every event of the user. Shared queries use array-contains on
// authorizedUids and an In filter on at most the first 30 identifiers, duplicates kept. Own comes
// before shared, and with no identifiers there is no query at all.
TEST_F(FirestoreServiceTest, EventQueriesFollowTheIdentifierLists)
{
    const FieldFilter ownUser = equal("userId", "u1");
    const FieldFilter sharedWith{"authorizedUids", FieldFilter::Op::ArrayContains, Value::string("u1")};
    auto sharedIn = [](const QStringList& ids) { return FieldFilter{"webhookId", FieldFilter::Op::In, strings(ids)}; };
    struct Case {
        const char* name;
        QStringList own;
        QStringList shared;
        std::vector<std::vector<FieldFilter>> expected;
    };
    const std::vector<Case> cases = {
        {"one own webhook filters on it", {"w1"}, {}, {{ownUser, equal("webhookId", "w1")}}},
        {"two own webhooks take all the user's events", {"w1", "w2"}, {}, {{ownUser}}},
        {"two equal own identifiers count as two", {"w1", "w1"}, {}, {{ownUser}}},
        {"30 shared webhooks are all asked for", {}, numbered("s", 30), {{sharedWith, sharedIn(numbered("s", 30))}}},
        {"of 31 shared webhooks the first 30 are", {}, numbered("s", 31), {{sharedWith, sharedIn(numbered("s", 30))}}},
        {"duplicates go as they are", {}, {"s1", "s1"}, {{sharedWith, sharedIn({"s1", "s1"})}}},
        {"both, own first", {"w1"}, {"s1"}, {{ownUser, equal("webhookId", "w1")}, {sharedWith, sharedIn({"s1"})}}},
        {"no identifiers, no query", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Queries are read right after the call, with no waiting, so the listeners are registered
        // when listenToEvents returns.
        Reader<MarluneEvent> reader(service.listenToEvents("u1", c.own, c.shared, 50));
        const auto queries = activeQueries();
        ASSERT_EQ(queries.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < queries.size(); ++i) {
            EXPECT_EQ(queries[i].collection, "events") << c.name;
            EXPECT_EQ(queries[i].filters, c.expected[i]) << c.name;
            EXPECT_EQ(queries[i].orderBy, (OrderBy{"timestamp", true})) << c.name;
            EXPECT_EQ(queries[i].limit, 50) << c.name;
        }
        reader.task().cancel();
        // Each case waits for its stream to end and for its listeners to be gone before the next
        // case runs.
        ASSERT_TRUE(waitUntil([&] { return reader.hasEnded(); })) << c.name;
        EXPECT_TRUE(backend->activeListeners().empty()) << c.name;
    }
}

TEST_F(FirestoreServiceTest, OneOwnWebhookLeavesOutTheUsersOtherEvents)
{
    db.setDocument("events/mine", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
    db.setDocument("events/otherWebhook", eventFields({.userId = "u1", .webhookId = "w2", .seconds = 200}));
    Reader<MarluneEvent> one(service.listenToEvents("u1", {"w1"}, {}, 50));
    Reader<MarluneEvent> two(service.listenToEvents("u1", {"w1", "w3"}, {}, 50));
    ASSERT_TRUE(waitUntil([&] { return one.values().size() == 1 && two.values().size() == 1; }));
    EXPECT_EQ(ids(one.values()[0]), QStringList{"mine"});
    // Two own identifiers drop the webhookId filter, so the w2 event shows up too, newest first:
    // 200 before 100.
    EXPECT_EQ(ids(two.values()[0]), (QStringList{"otherWebhook", "mine"}));
    one.task().cancel();
    two.task().cancel();
}

// Traced: the own query (userId u1) matches own100, own300, broken and both, and the shared query
// matches shared100, shared200 and both. broken is undecodable and dropped. Sorted newest first:
// 300, 250, 200, then the 100 tie with own100 ahead of shared100. "both" appears only once.
TEST_F(FirestoreServiceTest, OwnAndSharedEventsMergeOwnFirstNewestFirstEachDocumentOnce)
{
    db.setDocument("events/own100", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
    db.setDocument("events/own300", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 300}));
    db.setDocument("events/broken", {{"userId", Value::string("u1")}, {"timestamp", Value::timestamp(at(400))}});
    // Shared events of another owner, with "webhookId" s1.
    QStringList authorized{"owner", "u1"};
    db.setDocument("events/shared100",
                   eventFields({.userId = "owner", .webhookId = "s1", .seconds = 100, .authorizedUids = authorized}));
    db.setDocument("events/shared200",
                   eventFields({.userId = "owner", .webhookId = "s1", .seconds = 200, .authorizedUids = authorized}));
    // "both" also matches the shared query once its webhook is shared.
    db.setDocument(
        "events/both",
        eventFields({.userId = "u1", .webhookId = "s1", .seconds = 250, .authorizedUids = QStringList{"u1"}}));

    Reader<MarluneEvent> reader(service.listenToEvents("u1", {"w1", "w2"}, {"s1"}, 50));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));
    // Nothing is published before both queries have answered: the first list holds both.
    EXPECT_EQ(ids(reader.values()[0]), (QStringList{"own300", "both", "shared200", "own100", "shared100"}));

    // Any change to one query republishes the whole merged list, not just a difference.
    db.deleteDocument("events/own100");
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 2; }));
    EXPECT_EQ(ids(reader.values()[1]), (QStringList{"own300", "both", "shared200", "shared100"}));
    reader.task().cancel();
}

// Traced for limit 50: a and d tie at 200, and own goes first. Shared b repeats own b's id, so
// only own b stays. At 100, own b and own c keep their input order ahead of shared e. The limit
// applies after merging, so 3 gives a, d, own b, and 1 with no own events gives d.
TEST(FirestoreServiceMerge, OwnBeforeSharedOnEqualTimestampsAndTheOwnCopyOfADuplicateStays)
{
    const QList<MarluneEvent> own{event("a", {.seconds = 200, .title = "own a"}),
                                  event("b", {.seconds = 100, .title = "own b"}),
                                  event("c", {.seconds = 100, .title = "own c"})};
    const QList<MarluneEvent> shared{event("d", {.seconds = 200, .title = "shared d"}),
                                     event("b", {.seconds = 100, .title = "shared b"}),
                                     event("e", {.seconds = 100, .title = "shared e"})};
    EXPECT_EQ(titles(FirestoreService::mergedEvents(own, shared, 50)),
              (QStringList{"own a", "shared d", "own b", "own c", "shared e"}));
    EXPECT_EQ(titles(FirestoreService::mergedEvents(own, shared, 3)), (QStringList{"own a", "shared d", "own b"}));
    EXPECT_EQ(titles(FirestoreService::mergedEvents({}, shared, 1)), QStringList{"shared d"});
}

// A missing identifier is never deduplicated, so both copies of "same" stay. The two empty
// identifiers are equal, so "empty 2" is dropped as a repeat of "empty 1". Order is kept as given.
TEST(FirestoreServiceMerge, EventsWithoutIdentifierAreNeverDropped)
{
    MarluneEvent anonymous = event("", {.seconds = 100, .title = "same"});
    anonymous.id.reset();
    const QList<MarluneEvent> events{anonymous, event("", {.seconds = 90, .title = "empty 1"}), anonymous,
                                     event("", {.seconds = 80, .title = "empty 2"}),
                                     event("x", {.seconds = 70, .title = "x"})};
    EXPECT_EQ(titles(FirestoreService::removeDuplicateEvents(events)), (QStringList{"same", "empty 1", "same", "x"}));
    EXPECT_EQ(titles(FirestoreService::mergedEvents({anonymous}, {anonymous}, 50)), (QStringList{"same", "same"}));
}

TEST_F(FirestoreServiceTest, SharedEventsErrorWithAnOwnQueryIsReportedAndTheMergeGoesOn)
{
    db.setDocument("events/own", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
    db.setDocument(
        "events/shared",
        eventFields({.userId = "owner", .webhookId = "s1", .seconds = 200, .authorizedUids = QStringList{"u1"}}));
    Reader<MarluneEvent> reader(service.listenToEvents("u1", {"w1"}, {"s1"}, 50));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));

    // The capture is held in an optional so it can be ended at a chosen point, before the
    // assertions that follow.
    auto log = std::make_optional<testsupport::LogCapture>();
    backend->injectError(listenerOn("authorizedUids"), permissionDenied);
    // The wait result is kept and asserted only after the log has been read and released.
    const bool published = waitUntil([&] { return reader.values().size() == 2; });
    const QStringList output = log->texts("marlune.firestore", QtWarningMsg);
    log.reset();
    ASSERT_TRUE(published);
    EXPECT_EQ(output, QStringList("[FirestoreService] Shared events query failed (non-fatal): PERMISSION_DENIED: "
                                  "Missing or insufficient permissions."));
    // With an own query still open, a shared failure is logged as a warning and turns into a
    // successful publication, not an error.
    ASSERT_TRUE(reader.values()[1].isSuccess());
    EXPECT_EQ(ids(reader.values()[1]), (QStringList{"shared", "own"}));

    // The last shared list stays in every later publication of the own query.
    db.setDocument("events/own2", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 300}));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 3; }));
    EXPECT_EQ(ids(reader.values()[2]), (QStringList{"own2", "shared", "own"}));
    reader.task().cancel();
}

TEST_F(FirestoreServiceTest, SharedEventsErrorWithoutAnOwnQueryIsAFailure)
{
    Reader<MarluneEvent> reader(service.listenToEvents("u1", {}, {"s1"}, 50));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));
    auto log = std::make_optional<testsupport::LogCapture>();
    backend->injectError(listenerOn("authorizedUids"), permissionDenied);
    const bool delivered = waitUntil([&] { return reader.values().size() == 2; });
    // With no own query to fall back on, nothing is logged and the failure itself is delivered.
    EXPECT_EQ(log->texts("marlune.firestore", QtWarningMsg), QStringList());
    log.reset();
    ASSERT_TRUE(delivered);
    ASSERT_NE(reader.values()[1].error(), nullptr);
    EXPECT_EQ(reader.values()[1].error()->errorCode(), ErrorCode::PermissionDenied);
    reader.task().cancel();
}

TEST_F(FirestoreServiceTest, OwnEventsErrorIsAFailureAndKeepsBothLists)
{
    db.setDocument("events/own", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
    Reader<MarluneEvent> reader(service.listenToEvents("u1", {"w1"}, {"s1"}, 50));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));

    // An own failure is delivered as an error.
    backend->injectError(listenerOn("userId"), permissionDenied);
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 2; }));
    EXPECT_NE(reader.values()[1].error(), nullptr);

    db.setDocument(
        "events/shared",
        eventFields({.userId = "owner", .webhookId = "s1", .seconds = 200, .authorizedUids = QStringList{"u1"}}));
    // Both lists are kept through the failure: a later shared change republishes it together with
    // the earlier own event.
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 3; }));
    EXPECT_EQ(ids(reader.values()[2]), (QStringList{"shared", "own"}));
    reader.task().cancel();
}

TEST_F(FirestoreServiceTest, EndingTheStreamRemovesItsListenersOwnFirstAndLaterResultsReachNobody)
{
    Reader<MarluneEvent> reader(service.listenToEvents("u1", {"w1"}, {"s1"}, 50));
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 1; }));
    const auto own = listenerOn("userId");
    const auto shared = listenerOn("authorizedUids");

    reader.task().cancel();
    // Both listeners are stopped within cancel, the own one first.
    ASSERT_EQ(backend->stoppedListeners().size(), 2u);
    EXPECT_EQ(backend->stoppedListeners()[0].id, own);
    EXPECT_EQ(backend->stoppedListeners()[1].id, shared);

    db.setDocument("events/late", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
    drainEvents();
    // The late document reaches nobody: still one value, and the stream has ended.
    EXPECT_EQ(reader.values().size(), 1u);
    EXPECT_TRUE(reader.hasEnded());
}

// yieldNoEvents opens no listener and delivers one empty list. The stream stays open until it is
// cancelled.
TEST_F(FirestoreServiceTest, NoEventsYieldsOneEmptyListThenNothing)
{
    Reader<MarluneEvent> reader(service.yieldNoEvents());
    drainEvents();
    ASSERT_EQ(reader.values().size(), 1u);
    ASSERT_NE(reader.values()[0].list(), nullptr);
    EXPECT_TRUE(reader.values()[0].list()->isEmpty());
    EXPECT_FALSE(reader.hasEnded());
    EXPECT_TRUE(backend->activeListeners().empty());
    reader.task().cancel();
    ASSERT_TRUE(waitUntil([&] { return reader.hasEnded(); }));
}

TEST(FirestoreServiceSnapshots, ACallWithNeitherSnapshotNorErrorIsAnEmptyList)
{
    auto backend = std::make_shared<testsupport::ScriptedBackend>();
    Firestore::configure(QStringLiteral("project-1"), backend);
    FirestoreService service;
    Reader<MarluneEvent> reader(service.listenToEvents("u1", {"w1"}, {"s1"}, 50));
    // ScriptedBackend keeps listeners in registration order, so index 0 is the own query and index
    // 1 the shared query.
    const auto ownId = backend->listeners()[0].id;
    const auto sharedId = backend->listeners()[1].id;
    const DocumentSnapshot own("events/own", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
    const DocumentSnapshot shared(
        "events/shared",
        eventFields({.userId = "owner", .webhookId = "s1", .seconds = 200, .authorizedUids = QStringList{"u1"}}));

    backend->send(ownId, QuerySnapshot{{own}});
    backend->send(sharedId, QuerySnapshot{{shared}});
    // A send with neither snapshot nor error counts as an empty own list, so the second
    // publication holds only "shared".
    backend->send(ownId, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return reader.values().size() == 2; }));
    EXPECT_EQ(ids(reader.values()[0]), (QStringList{"shared", "own"}));
    EXPECT_EQ(ids(reader.values()[1]), QStringList{"shared"});
    reader.task().cancel();
    Firestore::reset();
}

// Whichever way the two queries answer, a query that failed has answered: the events of the
// other query are published, and one query's failure does not hide the other's events. A stream
// with one query has nothing else to publish when it fails.
TEST(FirestoreServiceSnapshots, AFailedQueryCountsAsAnsweredSoTheOtherQuerysEventsArePublished)
{
    struct Step {
        bool own;
        bool fails;
    };
    struct Case {
        const char* name;
        QStringList sharedIds;
        std::vector<Step> steps;
        // What reaches the stream: "failure", or the identifiers of a list.
        std::vector<QStringList> expected;
    };
    const QStringList failure{"failure"};
    const QStringList s1{"s1"};
    // Traced: when own fails while a shared query exists, the failure is published first, and
    // later the shared list. A shared failure is never published, so only the own list arrives. In
    // the fifth case, both answer, giving shared then own by timestamp, and own's later failure
    // follows.
    const std::vector<Case> cases = {
        {"shared answers, then own fails", s1, {{false, false}, {true, true}}, {failure, {"shared"}}},
        {"own fails, then shared answers", s1, {{true, true}, {false, false}}, {failure, {"shared"}}},
        {"shared fails, then own answers", s1, {{false, true}, {true, false}}, {{"own"}}},
        {"own answers, then shared fails", s1, {{true, false}, {false, true}}, {{"own"}}},
        {"own fails once both have answered",
         s1,
         {{true, false}, {false, false}, {true, true}},
         {{"shared", "own"}, failure}},
        {"own fails without a shared query", {}, {{true, true}}, {failure}},
    };
    const FirestoreError denied(ErrorCode::PermissionDenied, QStringLiteral("denied"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<testsupport::ScriptedBackend>();
        Firestore::configure(QStringLiteral("project-1"), backend);
        FirestoreService service;
        Reader<MarluneEvent> reader(service.listenToEvents("u1", {"w1"}, c.sharedIds, 50));
        const auto ownId = backend->listeners()[0].id;
        // back() is the shared listener when there is one; with no shared query it equals ownId
        // and is never used.
        const auto sharedId = backend->listeners().back().id;
        const DocumentSnapshot own("events/own", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
        const DocumentSnapshot shared(
            "events/shared",
            eventFields({.userId = "owner", .webhookId = "s1", .seconds = 200, .authorizedUids = QStringList{"u1"}}));

        // Captures the warnings that failing shared queries log while the steps run.
        auto quiet = std::make_optional<testsupport::LogCapture>();
        for (const Step& step : c.steps) {
            if (step.fails)
                backend->send(step.own ? ownId : sharedId, std::nullopt, denied);
            else
                backend->send(step.own ? ownId : sharedId, QuerySnapshot{{step.own ? own : shared}});
        }
        // All queued sends are processed before the delivered results are read.
        drainEvents();
        quiet.reset();
        std::vector<QStringList> delivered;
        for (const auto& result : reader.values())
            delivered.push_back(result.isSuccess() ? ids(result) : failure);
        EXPECT_EQ(delivered, c.expected);
        reader.task().cancel();
        drainEvents();
        Firestore::reset();
    }
}

// A query whose first answer was a failure joins a list already delivered when it comes back: its
// events are that list's baseline, not news. Its later lists, and the other query's, have none.
TEST(FirestoreServiceSnapshots, AQueryThatFailedFirstJoinsWithItsEventsAsABaseline)
{
    const FirestoreError denied(ErrorCode::PermissionDenied, QStringLiteral("denied"));
    for (const bool ownFails : {true, false}) {
        SCOPED_TRACE(ownFails ? "own fails first" : "shared fails first");
        auto backend = std::make_shared<testsupport::ScriptedBackend>();
        Firestore::configure(QStringLiteral("project-1"), backend);
        FirestoreService service;
        Reader<MarluneEvent> reader(service.listenToEvents("u1", {"w1"}, {"s1"}, 50));
        const auto ownId = backend->listeners()[0].id;
        const auto sharedId = backend->listeners().back().id;
        const auto failingId = ownFails ? ownId : sharedId;
        const auto otherId = ownFails ? sharedId : ownId;
        const DocumentSnapshot own("events/own", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 100}));
        const DocumentSnapshot shared(
            "events/shared",
            eventFields({.userId = "owner", .webhookId = "s1", .seconds = 200, .authorizedUids = QStringList{"u1"}}));
        const DocumentSnapshot newer("events/newer", eventFields({.userId = "u1", .webhookId = "w1", .seconds = 300}));
        const DocumentSnapshot& failingDocument = ownFails ? own : shared;

        auto quiet = std::make_optional<testsupport::LogCapture>();
        backend->send(failingId, std::nullopt, denied);
        backend->send(otherId, QuerySnapshot{{ownFails ? shared : own}});
        backend->send(failingId, QuerySnapshot{{failingDocument}});
        backend->send(ownId, QuerySnapshot{{newer, own}});
        drainEvents();
        quiet.reset();

        // Only successes are compared, so the failure published when own fails first is skipped,
        // and both cases give three entries.
        std::vector<std::pair<QStringList, QStringList>> delivered; // list, baseline
        for (const auto& result : reader.values())
            if (result.isSuccess())
                delivered.emplace_back(ids(result), testsupport::ids(result.baseline()));
        const std::vector<std::pair<QStringList, QStringList>> expected = {
            {{ownFails ? "shared" : "own"}, {}},
            {{"shared", "own"}, {ownFails ? "own" : "shared"}},
            {{"newer", "shared", "own"}, {}},
        };
        EXPECT_EQ(delivered, expected);
        reader.task().cancel();
        drainEvents();
        Firestore::reset();
    }
}
