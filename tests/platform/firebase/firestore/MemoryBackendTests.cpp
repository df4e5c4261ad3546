/*
 * Tests of the in-memory backend in two layers. MemoryDatabase is used directly: queries over a
 * fixture with filters, ordering, limits and a subcollection, and observers that hear each write
 * and each deletion of an existing document. MemoryBackend is then installed as the default
 * Firestore and driven through Query listeners. These tests check that the first snapshot comes as
 * separate main-thread work and later ones follow only changes of a listener's result. They also
 * cover removed listeners, injected errors and writes made on another thread.
 */
#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"
#include "firebase/firestore/memory/MemoryDatabase.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace firebase::firestore;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// Builds one event's fields. The timestamp holds whole seconds only, and authorizedUids defaults
// to an empty array.
Value::Map event(const QString& userId, const QString& webhookId, std::int64_t seconds, Value::Array authorized = {})
{
    return {{QStringLiteral("userId"), Value::string(userId)},
            {QStringLiteral("webhookId"), Value::string(webhookId)},
            {QStringLiteral("timestamp"), Value::timestamp(Timestamp::fromValidParts(seconds, 0))},
            {QStringLiteral("authorizedUids"), Value::array(std::move(authorized))}};
}

// Reduces a result to its paths in result order, so an expected ordering compares as a string
// list.
QStringList paths(const std::vector<DocumentSnapshot>& documents)
{
    QStringList result;
    for (const DocumentSnapshot& d : documents)
        result.append(d.path());
    return result;
}

QueryDefinition eventsQuery(std::vector<FieldFilter> filters = {}, std::optional<OrderBy> order = std::nullopt,
                            std::optional<int> limit = std::nullopt)
{
    return QueryDefinition{QStringLiteral("events"), std::move(filters), std::move(order), limit};
}

FieldFilter equal(const QString& field, const QString& value)
{
    return {field, FieldFilter::Op::Equal, Value::string(value)};
}

// The true flag means descending, as the expected orders in the tests show.
const OrderBy newestFirst{QStringLiteral("timestamp"), true};

class MemoryDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In the fixture c, d and e share timestamp 200 to test tie order. other/a and
        // events/a/replies/r lie outside the events collection, and events/untimed has no
        // timestamp.
        db.setDocument("events/a", event("u1", "w1", 100, {Value::string("u2")}));
        db.setDocument("events/b", event("u1", "w2", 300));
        db.setDocument("events/c", event("u1", "w1", 200, {Value::string("u2"), Value::string("u3")}));
        db.setDocument("events/d", event("u2", "w3", 200));
        db.setDocument("events/e", event("u1", "w3", 200));
        db.setDocument("other/a", event("u1", "w1", 999));
        db.setDocument("events/a/replies/r", event("u1", "w1", 999));
        db.setDocument("events/untimed", {{QStringLiteral("userId"), Value::string("u1")}});
    }
    MemoryDatabase db;
};

} // namespace

TEST_F(MemoryDatabaseTest, EvaluatesFiltersOrderAndLimit)
{
    struct Case {
        const char* name;
        QueryDefinition query;
        QStringList expected;
    };
    const Value::Array inW1W3{Value::string("w1"), Value::string("w3")};
    // With no order, the whole collection comes back sorted by path, including events/untimed but
    // neither other/a nor the subcollection. With an order, ties at 200 fall back to the path in
    // the same direction: e, d, c descending and c, d, e ascending. The limit is applied after
    // sorting, so u1 newest-first with limit 2 keeps b (300) and then e.
    const std::vector<Case> cases = {
        {"whole collection by name",
         eventsQuery(),
         {"events/a", "events/b", "events/c", "events/d", "events/e", "events/untimed"}},
        {"equality", eventsQuery({equal("userId", "u2")}), {"events/d"}},
        {"two filters together",
         eventsQuery({equal("userId", "u1"), equal("webhookId", "w1")}),
         {"events/a", "events/c"}},
        {"array contains",
         eventsQuery({{"authorizedUids", FieldFilter::Op::ArrayContains, Value::string("u2")}}),
         {"events/a", "events/c"}},
        {"in",
         eventsQuery({{"webhookId", FieldFilter::Op::In, Value::array(inW1W3)}}),
         {"events/a", "events/c", "events/d", "events/e"}},
        {"descending order, ties by name descending, documents without the field left out",
         eventsQuery({}, newestFirst),
         {"events/b", "events/e", "events/d", "events/c", "events/a"}},
        {"ascending order, ties by name ascending",
         eventsQuery({}, OrderBy{"timestamp", false}),
         {"events/a", "events/c", "events/d", "events/e", "events/b"}},
        {"limit takes the first in order",
         eventsQuery({equal("userId", "u1")}, newestFirst, 2),
         {"events/b", "events/e"}},
        {"limit above the count", eventsQuery({equal("userId", "u2")}, newestFirst, 50), {"events/d"}},
        {"subcollection", QueryDefinition{"events/a/replies", {}, std::nullopt, std::nullopt}, {"events/a/replies/r"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths(db.runQuery(c.query)), c.expected) << c.name;
}

TEST_F(MemoryDatabaseTest, ObserversHearOfEveryChangeButNotOfDeletingNothing)
{
    std::vector<MemoryDatabase::Change> changes;
    // One Change comes per write. Its fields hold the new content, or nothing for a deletion.
    const auto id = db.addObserver([&](const MemoryDatabase::Change& c) { changes.push_back(c); });
    db.setDocument("events/z", event("u9", "w9", 1));
    db.deleteDocument("events/z");
    // Deleting a document that does not exist is no change, so the observer is not called.
    db.deleteDocument("events/missing");
    db.removeObserver(id);
    // After removeObserver this write still lands in the database but is not reported.
    db.setDocument("events/y", event("u9", "w9", 1));

    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "events/z");
    EXPECT_TRUE(changes[0].fields.has_value());
    EXPECT_EQ(changes[1].path, "events/z");
    EXPECT_FALSE(changes[1].fields.has_value());
    EXPECT_FALSE(db.document("events/z").has_value());
    EXPECT_TRUE(db.document("events/y").has_value());
    // A one-segment path names a collection, and an empty segment is invalid; both are refused
    // with invalid_argument.
    EXPECT_THROW(db.setDocument("events", {}), std::invalid_argument);
    EXPECT_THROW(db.setDocument("events//x", {}), std::invalid_argument);
}

namespace {

struct Delivery {
    std::optional<QStringList> paths;
    std::optional<FirestoreError> error;
};

class MemoryBackendTest : public ::testing::Test {
protected:
    // Each test installs its own backend as the default Firestore and resets it afterwards, so
    // tests share no state.
    void SetUp() override { Firestore::configure(QStringLiteral("project-1"), backend); }
    void TearDown() override { Firestore::reset(); }

    ListenerRegistration listen(const Query& query, std::vector<Delivery>& into)
    {
        // Each callback is recorded either as the result's paths or as the error. The lambda holds
        // into by reference, so the vector must outlive the registration.
        return query.addSnapshotListener([&into](std::optional<QuerySnapshot> s, std::optional<FirestoreError> e) {
            into.push_back(Delivery{s ? std::optional(paths(s->documents)) : std::nullopt, e});
        });
    }
    Query events() const { return Firestore::firestore()->collection(QStringLiteral("events")); }

    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    // Bound to the backend declared just above, which is therefore initialised first. Writes here
    // are what the listeners observe.
    MemoryDatabase& db = backend->database();
};

} // namespace

TEST_F(MemoryBackendTest, FirstSnapshotAfterListenThenOneAfterEveryChangeOfTheResult)
{
    db.setDocument("events/a", event("u1", "w1", 100));
    std::vector<Delivery> own, other;
    const auto ownRegistration =
        listen(events().whereField("userId", Value::string("u1")).order("timestamp", true).limit(2), own);
    const auto otherRegistration = listen(events().whereField("userId", Value::string("u2")), other);
    EXPECT_TRUE(own.empty()) << "the first snapshot comes as separate main-thread work";
    ASSERT_TRUE(waitUntil([&] { return own.size() == 1 && other.size() == 1; }));
    EXPECT_EQ(own[0].paths, QStringList{"events/a"});
    EXPECT_EQ(other[0].paths, QStringList{});

    db.setDocument("events/b", event("u1", "w1", 300));
    db.setDocument("events/c", event("u1", "w1", 200));
    db.setDocument("events/old", event("u1", "w1", 1)); // beyond the limit: no change
    db.deleteDocument("events/b");
    // Each change of the result got its own snapshot; none were merged while the events were
    // pending.
    drainEvents();
    ASSERT_EQ(own.size(), 4u);
    EXPECT_EQ(own[1].paths, (QStringList{"events/b", "events/a"}));
    EXPECT_EQ(own[2].paths, (QStringList{"events/b", "events/c"}));
    EXPECT_EQ(own[3].paths, (QStringList{"events/c", "events/a"}));
    EXPECT_EQ(other.size(), 1u) << "a listener whose result did not change hears nothing";
}

TEST_F(MemoryBackendTest, RemovedListenerGetsNothingEvenWhenASnapshotWasQueued)
{
    std::vector<Delivery> deliveries;
    const auto registration = listen(events(), deliveries);
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 1; }));
    db.setDocument("events/a", event("u1", "w1", 100));
    // The write above queued a snapshot that has not yet run, and removing now must discard it.
    registration.remove();
    drainEvents();
    EXPECT_EQ(deliveries.size(), 1u);
    // The listener moves from the backend's active list to its stopped list, which keeps its
    // query.
    EXPECT_TRUE(backend->activeListeners().empty());
    ASSERT_EQ(backend->stoppedListeners().size(), 1u);
    EXPECT_EQ(backend->stoppedListeners()[0].query.collection, "events");
}

TEST_F(MemoryBackendTest, InjectedErrorReachesOneListenerWhichKeepsListening)
{
    std::vector<Delivery> first, second;
    const auto r1 = listen(events(), first);
    const auto r2 = listen(events(), second);
    // This lets both first snapshots arrive, so each vector starts with one delivery.
    drainEvents();
    const auto active = backend->activeListeners();
    ASSERT_EQ(active.size(), 2u);
    // The error reaches only the listener with this id, the first registered, as the two counts
    // below show.
    backend->injectError(active[0].id,
                         FirestoreError(ErrorCode::PermissionDenied, "Missing or insufficient permissions."));
    drainEvents();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FALSE(first[1].paths.has_value());
    ASSERT_TRUE(first[1].error.has_value());
    EXPECT_EQ(first[1].error->errorCode(), ErrorCode::PermissionDenied);
    EXPECT_EQ(second.size(), 1u);

    // The listener that got the error stays registered and receives the next snapshot.
    db.setDocument("events/a", event("u1", "w1", 100));
    drainEvents();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2].paths, QStringList{"events/a"});
}

TEST_F(MemoryBackendTest, ChangesFromAnotherThreadReachListenersOnTheMainThread)
{
    std::vector<Delivery> deliveries;
    const auto registration = listen(events(), deliveries);
    // The write happens wholly on another thread; the wait on the main thread checks that the
    // listener still sees it.
    std::thread writer([&] { db.setDocument("events/a", event("u1", "w1", 100)); });
    writer.join();
    ASSERT_TRUE(waitUntil([&] { return !deliveries.empty() && deliveries.back().paths == QStringList{"events/a"}; }));
}
