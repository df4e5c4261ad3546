/*
 * Tests the in-memory listen server end to end. The test and the server share one MemoryDatabase,
 * and a Firestore client with a GrpcBackend listens through the server's address. Tests change
 * documents directly in the database, then wait until the listener's newest snapshot holds the
 * expected ids in the expected order, because intermediate snapshots may arrive in between. The
 * protocol fixture skips the client and speaks Listen through a generated gRPC stub. It checks the
 * order of responses and how each refused call ends.
 */
#include "localbackend/MemoryListenServer.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/grpc/GrpcBackend.h"
#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/memory/MemoryDatabase.h"

#include "google/firestore/v1/listen.grpc.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace firebase::firestore;
using localbackend::MemoryListenServer;
using namespace std::chrono_literals;

namespace {

const QString kProject = QStringLiteral("demo-local");

// Builds one event for user. authorizedUids holds only that user. The seconds value decides the
// order: with 100 and 200, the newest-first queries list the 200 event first.
Value::Map event(const char* user, std::int64_t seconds, const char* webhook = "w1")
{
    return {{QStringLiteral("userId"), Value::string(QString::fromLatin1(user))},
            {QStringLiteral("webhookId"), Value::string(QString::fromLatin1(webhook))},
            {QStringLiteral("authorizedUids"), Value::array({Value::string(QString::fromLatin1(user))})},
            {QStringLiteral("timestamp"), Value::timestamp(Timestamp::fromValidParts(seconds, 0))}};
}

// What one listener received, in order.
struct Listener {
    std::vector<QuerySnapshot> snapshots;
    std::vector<FirestoreError> errors;
    ListenerRegistration registration;

    // Errors and snapshots go to separate lists. A call that carries neither an error nor a
    // snapshot is recorded as an empty snapshot.
    void listen(const Query& query)
    {
        registration =
            query.addSnapshotListener([this](std::optional<QuerySnapshot> s, std::optional<FirestoreError> e) {
                if (e)
                    errors.push_back(*e);
                else
                    snapshots.push_back(s.value_or(QuerySnapshot{}));
            });
    }
    // Returns the document ids of the newest snapshot in the order delivered, or an empty list
    // before any snapshot arrives.
    std::vector<QString> lastIds() const
    {
        std::vector<QString> ids;
        if (!snapshots.empty())
            for (const DocumentSnapshot& document : snapshots.back().documents)
                ids.push_back(document.documentId());
        return ids;
    }
    // Compares the ordered list, so a wait succeeds only when both membership and order match,
    // within 10 s.
    bool waitForIds(const std::vector<QString>& ids) const
    {
        return QTest::qWaitFor([&] { return !snapshots.empty() && lastIds() == ids; }, 10000);
    }
};

class MemoryListenServerTest : public ::testing::Test {
protected:
    // The server must be running before the client is built, because the client needs
    // server.address(). The short connection backoff lets the client reconnect quickly when the
    // restart test stops and starts the server.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        GrpcBackendOptions options = GrpcBackendOptions::emulator(kProject, server.address());
        options.backoff = {5ms, 1.5, 50ms, 0.0};
        options.connectionBackoff = 20ms;
        firestore = std::make_unique<Firestore>(kProject, std::make_shared<GrpcBackend>(options));
    }

    // Passing true to order gives newest first, as the expected ids in every test show (b at 200
    // before a at 100).
    Query userEvents(const char* user, int limit) const
    {
        return firestore->collection(QStringLiteral("events"))
            .whereField(QStringLiteral("userId"), Value::string(QString::fromLatin1(user)))
            .order(QStringLiteral("timestamp"), true)
            .limit(limit);
    }

    // Events a (older) and b of u1, and `listener` on u1's events with its first result.
    void listenToEventsAAndB(Listener& listener, int limit)
    {
        // With a at 100 and b at 200, the first result is b, a.
        database.setDocument(QStringLiteral("events/a"), event("u1", 100));
        database.setDocument(QStringLiteral("events/b"), event("u1", 200));
        listener.listen(userEvents("u1", limit));
        ASSERT_TRUE(listener.waitForIds({"b", "a"}));
    }

    MemoryDatabase database;
    // database is declared before server because server is built with a reference to it, and
    // members are constructed in declaration order.
    MemoryListenServer server{database, MemoryListenServer::Options{kProject}};
    std::unique_ptr<Firestore> firestore;
};

// Four documents are stored. The u2 document does not match, and a limit of 2 drops old (100),
// leaving new (300) and mid (200). Exactly one snapshot must arrive.
TEST_F(MemoryListenServerTest, TheFirstSnapshotHoldsTheMatchingDocumentsNewestFirstCutToTheLimit)
{
    database.setDocument(QStringLiteral("events/old"), event("u1", 100));
    database.setDocument(QStringLiteral("events/new"), event("u1", 300));
    database.setDocument(QStringLiteral("events/mid"), event("u1", 200));
    database.setDocument(QStringLiteral("events/other"), event("u2", 400));

    Listener listener;
    listener.listen(userEvents("u1", 2));
    ASSERT_TRUE(listener.waitForIds({"new", "mid"}));
    EXPECT_EQ(listener.snapshots.size(), 1u);
    EXPECT_EQ(*listener.snapshots.back().documents.front().field(QStringLiteral("timestamp")),
              Value::timestamp(Timestamp::fromValidParts(300, 0)));
    EXPECT_TRUE(listener.errors.empty());
    // One listen means one active target on the server.
    EXPECT_EQ(server.activeTargetCount(), 1);
}

// A query that matches nothing still gets a first snapshot, with no documents in it.
TEST_F(MemoryListenServerTest, AnEmptyResultIsAFirstSnapshotToo)
{
    Listener listener;
    listener.listen(userEvents("u1", 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.snapshots.empty(); }, 10000));
    EXPECT_TRUE(listener.snapshots.back().documents.empty());
}

TEST_F(MemoryListenServerTest, EveryChangeOfTheDatabaseReachesTheListenerAsItsNewResult)
{
    Listener listener;
    listenToEventsAAndB(listener, 2);

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<QString> ids;
    };
    // Trace with limit 2, starting from b(200), a(100). Adding c at 300 gives c, b. Moving b to
    // 400 gives b, c. Deleting b brings a(100) back: c, a. Moving c to u2 leaves only a. Adding x
    // for u2 changes nothing, and then d at 50 ranks below a: a, d.
    const std::vector<Step> steps{
        {"a newer one pushes the oldest out of the limit",
         [&] { database.setDocument(QStringLiteral("events/c"), event("u1", 300)); },
         {"c", "b"}},
        {"a changed time reorders",
         [&] { database.setDocument(QStringLiteral("events/b"), event("u1", 400)); },
         {"b", "c"}},
        {"a deletion brings the next one back into the limit",
         [&] { database.deleteDocument(QStringLiteral("events/b")); },
         {"c", "a"}},
        {"a document that stops matching leaves",
         [&] { database.setDocument(QStringLiteral("events/c"), event("u2", 300)); },
         {"a"}},
        {"another user's event changes nothing, then one of ours arrives",
         [&] {
             database.setDocument(QStringLiteral("events/x"), event("u2", 900));
             database.setDocument(QStringLiteral("events/d"), event("u1", 50));
         },
         {"a", "d"}},
    };
    // Each step waits for its own result before the next change, so two changes are never judged
    // as one merged result.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(listener.waitForIds(step.ids));
    }
    EXPECT_TRUE(listener.errors.empty());
}

// The two listens use different query shapes. webhooks has no order or limit; shared uses
// array-contains, an in filter, an order and a limit.
TEST_F(MemoryListenServerTest, TwoListenersEachFollowTheirOwnQueryAndStoppingOneEndsOnlyItsTarget)
{
    database.setDocument(QStringLiteral("webhooks/h1"), {{QStringLiteral("userId"), Value::string("u1")}});
    database.setDocument(QStringLiteral("events/own"), event("u1", 100, "w1"));
    database.setDocument(QStringLiteral("events/shared"), event("u1", 200, "s1"));

    Listener webhooks;
    webhooks.listen(
        firestore->collection(QStringLiteral("webhooks")).whereField(QStringLiteral("userId"), Value::string("u1")));
    Listener shared;
    shared.listen(firestore->collection(QStringLiteral("events"))
                      .whereFieldArrayContains(QStringLiteral("authorizedUids"), Value::string("u1"))
                      .whereFieldIn(QStringLiteral("webhookId"), {Value::string("s1"), Value::string("s2")})
                      .order(QStringLiteral("timestamp"), true)
                      .limit(50));
    ASSERT_TRUE(webhooks.waitForIds({"h1"}));
    ASSERT_TRUE(shared.waitForIds({"shared"}));
    EXPECT_EQ(server.activeTargetCount(), 2);

    // A new s2 event at 300 reaches only the shared listener, ahead of the older one.
    database.setDocument(QStringLiteral("events/shared2"), event("u1", 300, "s2"));
    ASSERT_TRUE(shared.waitForIds({"shared2", "shared"}));
    database.setDocument(QStringLiteral("webhooks/h2"), {{QStringLiteral("userId"), Value::string("u1")}});
    ASSERT_TRUE(webhooks.waitForIds({"h1", "h2"}));

    // Removing one registration must bring the server's target count to 1, and the remaining
    // listener must still receive later changes.
    webhooks.registration.remove();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.activeTargetCount() == 1; }, 10000));
    database.deleteDocument(QStringLiteral("events/shared"));
    ASSERT_TRUE(shared.waitForIds({"shared2"}));
}

// Changes made while the server is stopped are learned only after it restarts on the same port.
TEST_F(MemoryListenServerTest, AfterARestartTheListenerResumesAndLearnsWhatChangedMeanwhile)
{
    Listener listener;
    listenToEventsAAndB(listener, 50);

    // The restarted server must take the same port, because the client keeps reconnecting to the
    // address it was built with.
    const int port = server.port();
    server.stop();
    database.deleteDocument(QStringLiteral("events/b"));
    database.setDocument(QStringLiteral("events/c"), event("u1", 300));
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.port(), port);

    // The resumed stream is reset: the deleted document goes although no deletion was sent.
    ASSERT_TRUE(listener.waitForIds({"c", "a"}));
    EXPECT_TRUE(listener.errors.empty());
}

// Calls the backend never makes, on a stream of our own.
class MemoryListenServerProtocolTest : public MemoryListenServerTest {
protected:
    // responses are those read before the call ended or was cancelled; status is set only when the
    // server ended the call.
    struct Outcome {
        std::vector<v1::ListenResponse> responses;
        grpc::Status status;
    };

    // Sends `request` and reads until `count` responses arrived or the call ended.
    Outcome call(const v1::ListenRequest& request, const std::string& authorization, std::size_t count)
    {
        // Each call opens a new channel. The 10 s deadline ends a call that the server never
        // answers, instead of hanging the test.
        auto stub = v1::Firestore::NewStub(
            grpc::CreateChannel(server.address().toStdString(), grpc::InsecureChannelCredentials()));
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 10s);
        if (!authorization.empty())
            context.AddMetadata("authorization", authorization);
        auto stream = stub->Listen(&context);
        stream->Write(request);
        Outcome outcome;
        v1::ListenResponse response;
        while (outcome.responses.size() < count && stream->Read(&response))
            outcome.responses.push_back(response);
        // Fewer responses than count means the server ended the stream, so Finish reports its
        // status. Otherwise the test cancels the call itself and discards the resulting status.
        if (outcome.responses.size() < count) {
            outcome.status = stream->Finish();
        } else {
            context.TryCancel();
            stream->Finish();
        }
        return outcome;
    }

    // Serializes query into a ListenRequest that adds it as target 7. project can be changed to
    // address a database the server does not serve.
    v1::ListenRequest listenTo(const QueryDefinition& query, const QString& project = kProject) const
    {
        const Serializer serializer(project, QStringLiteral("(default)"));
        v1::ListenRequest request;
        request.set_database(serializer.databaseName());
        *request.mutable_add_target() = serializer.toTarget(query, 7, {});
        return request;
    }
};

// Expected order for one matching document: ADD, the document tagged with target 7, CURRENT with a
// nonempty resume token, then a NO_CHANGE naming no targets but carrying a read time.
TEST_F(MemoryListenServerProtocolTest, SendsAddDocumentsCurrentAndAGlobalConsistentPointInThatOrder)
{
    database.setDocument(QStringLiteral("events/a"), event("u1", 100));
    const Outcome outcome = call(listenTo(userEvents("u1", 5).definition()), "Bearer owner", 4);
    ASSERT_EQ(outcome.responses.size(), 4u);
    EXPECT_EQ(outcome.responses[0].target_change().target_change_type(), v1::TargetChange::ADD);
    EXPECT_EQ(outcome.responses[1].document_change().document().name(),
              "projects/demo-local/databases/(default)/documents/events/a");
    EXPECT_EQ(outcome.responses[1].document_change().target_ids(0), 7);
    const v1::TargetChange& current = outcome.responses[2].target_change();
    EXPECT_EQ(current.target_change_type(), v1::TargetChange::CURRENT);
    EXPECT_FALSE(current.resume_token().empty());
    const v1::TargetChange& point = outcome.responses[3].target_change();
    EXPECT_EQ(point.target_change_type(), v1::TargetChange::NO_CHANGE);
    EXPECT_EQ(point.target_ids_size(), 0);
    EXPECT_TRUE(point.has_read_time());
}

// The "a second order" case adds an order on title on top of the timestamp order. The server
// removes that target with an INVALID_ARGUMENT cause and keeps the stream open. Every other case
// must end the call with its status and no response. In these tests, only "Bearer owner" is
// accepted; a token shaped like a user's is refused too.
TEST_F(MemoryListenServerProtocolTest, RefusesCallsItCannotServe)
{
    const QueryDefinition query = userEvents("u1", 5).definition();
    v1::ListenRequest unsupported = listenTo(query);
    auto* order = unsupported.mutable_add_target()->mutable_query()->mutable_structured_query()->add_order_by();
    order->mutable_field()->set_field_path("title");

    struct Case {
        const char* what;
        v1::ListenRequest request;
        std::string authorization;
        grpc::StatusCode status;     // how the call ends, when it ends
        bool targetRemovedWithCause; // else the call ends
    };
    const std::vector<Case> cases{
        {"no authorization", listenTo(query), "", grpc::StatusCode::UNAUTHENTICATED, false},
        {"a user's token", listenTo(query), "Bearer eyJ.x.y", grpc::StatusCode::UNAUTHENTICATED, false},
        {"another project", listenTo(query, QStringLiteral("demo-other")), "Bearer owner",
         grpc::StatusCode::INVALID_ARGUMENT, false},
        {"a second order", unsupported, "Bearer owner", grpc::StatusCode::OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = call(c.request, c.authorization, 1);
        if (c.targetRemovedWithCause) {
            ASSERT_EQ(outcome.responses.size(), 1u);
            const v1::TargetChange& removed = outcome.responses[0].target_change();
            EXPECT_EQ(removed.target_change_type(), v1::TargetChange::REMOVE);
            EXPECT_EQ(removed.cause().code(), grpc::StatusCode::INVALID_ARGUMENT);
        } else {
            EXPECT_TRUE(outcome.responses.empty());
            EXPECT_EQ(outcome.status.error_code(), c.status);
        }
    }
    // None of the refused calls may leave a target behind.
    EXPECT_EQ(server.activeTargetCount(), 0);
}

} // namespace
