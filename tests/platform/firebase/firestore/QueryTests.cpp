/*
 * Tests of the public query API against a ScriptedBackend, which records registrations and lets a
 * test send snapshots or errors to a listener by id. They cover the default Firestore instance and
 * its reset, chained steps that build a QueryDefinition without altering the starting query, and
 * argument checks on limit and whereFieldIn. They also check that a removed ListenerRegistration
 * stops its listener once and ignores later sends.
 */
#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/Query.h"

#include "support/ScriptedBackend.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace firebase::firestore;
using testsupport::ScriptedBackend;

namespace {

// Makes count distinct strings "0", "1" and so on, to probe the size limits of whereFieldIn.
Value::Array strings(int count)
{
    Value::Array values;
    for (int i = 0; i < count; ++i)
        values.push_back(Value::string(QString::number(i)));
    return values;
}

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override { Firestore::configure(QStringLiteral("project-1"), backend); }
    void TearDown() override { Firestore::reset(); }

    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
};

} // namespace

TEST(FirestoreDefault, NoneBeforeConfigurationAndAfterReset)
{
    Firestore::reset();
    EXPECT_EQ(Firestore::firestore(), nullptr);
    Firestore::configure(QStringLiteral("project-1"), std::make_shared<ScriptedBackend>());
    ASSERT_NE(Firestore::firestore(), nullptr);
    EXPECT_EQ(Firestore::firestore()->projectId(), QStringLiteral("project-1"));
    // Repeated calls return the same instance until the next reset.
    EXPECT_EQ(Firestore::firestore(), Firestore::firestore());
    Firestore::reset();
    EXPECT_EQ(Firestore::firestore(), nullptr);
    // A null backend is refused instead of being installed.
    EXPECT_THROW(Firestore::configure(QStringLiteral("p"), nullptr), std::invalid_argument);
}

TEST_F(QueryTest, EachStepAddsItsConditionToANewQuery)
{
    const Query base = Firestore::firestore()->collection(QStringLiteral("events"));
    const Query query =
        base.whereField(QStringLiteral("userId"), Value::string(QStringLiteral("u1")))
            .whereFieldArrayContains(QStringLiteral("authorizedUids"), Value::string(QStringLiteral("u1")))
            .whereFieldIn(QStringLiteral("webhookId"), strings(2))
            .order(QStringLiteral("timestamp"), true)
            .limit(50);

    QueryDefinition expected;
    expected.collection = QStringLiteral("events");
    expected.filters = {
        {QStringLiteral("userId"), FieldFilter::Op::Equal, Value::string(QStringLiteral("u1"))},
        {QStringLiteral("authorizedUids"), FieldFilter::Op::ArrayContains, Value::string(QStringLiteral("u1"))},
        {QStringLiteral("webhookId"), FieldFilter::Op::In, Value::array(strings(2))},
    };
    expected.orderBy = OrderBy{QStringLiteral("timestamp"), true};
    expected.limit = 50;
    EXPECT_EQ(query.definition(), expected);
    // Each step returned a new Query, so base still has no filters.
    EXPECT_TRUE(base.definition().filters.empty());

    query.addSnapshotListener([](auto, auto) {});
    ASSERT_EQ(backend->listeners().size(), 1u);
    // The backend receives the complete definition when a listener is added.
    EXPECT_EQ(backend->listeners()[0].query, expected);
}

TEST_F(QueryTest, ArgumentsTheDatabaseRejectsThrow)
{
    const Query query = Firestore::firestore()->collection(QStringLiteral("events"));
    // limit needs a positive count. whereFieldIn needs 1 to 30 values, so 0 and 31 throw while 1
    // and 30 pass.
    EXPECT_THROW(query.limit(0), std::invalid_argument);
    EXPECT_THROW(query.limit(-1), std::invalid_argument);
    EXPECT_NO_THROW(query.limit(1));
    EXPECT_THROW(query.whereFieldIn(QStringLiteral("f"), {}), std::invalid_argument);
    EXPECT_THROW(query.whereFieldIn(QStringLiteral("f"), strings(31)), std::invalid_argument);
    EXPECT_NO_THROW(query.whereFieldIn(QStringLiteral("f"), strings(30)));
    EXPECT_NO_THROW(query.whereFieldIn(QStringLiteral("f"), strings(1)));
}

TEST_F(QueryTest, RemovedRegistrationSeesNoLaterCallbackWhateverTheBackendDoes)
{
    int calls = 0;
    const ListenerRegistration registration =
        Firestore::firestore()->collection(QStringLiteral("webhooks")).addSnapshotListener([&](auto, auto) {
            ++calls;
        });
    const auto id = backend->listeners()[0].id;
    backend->send(id, QuerySnapshot{});
    // The scripted send reaches the callback at once, with no event loop involved.
    EXPECT_EQ(calls, 1);

    registration.remove();
    EXPECT_EQ(backend->stopped(), std::vector<Backend::ListenerId>{id});
    // Both a snapshot and an error sent after remove are dropped, so the count stays at one.
    backend->send(id, QuerySnapshot{});
    backend->send(id, std::nullopt, FirestoreError(ErrorCode::Internal, QStringLiteral("late")));
    EXPECT_EQ(calls, 1);

    // A second remove stops nothing more, and removing a default-constructed registration does
    // nothing.
    registration.remove();
    EXPECT_EQ(backend->stopped().size(), 1u);
    ListenerRegistration().remove();
}
