/*
 * Tests drive a GrpcBackend against a ScriptedListenServer, which records each Listen stream's
 * requests and metadata and plays back scripted ListenResponse sequences; a Recorder collects what
 * reaches the listener callback. A typical test opens a listener, waits for stream N, reads the
 * target id from that stream's first request, and sends responses keyed by that id. Streams are
 * numbered from zero in the order the server accepted them, so stream 1 is the reopening after
 * stream 0. Where timing matters, options.clock points to a ManualClock, so backoff waits are read
 * and fired rather than slept through. A TLS fixture restarts the server with a loopback
 * certificate so the token tests can run.
 */
#include "firebase/firestore/grpc/GrpcBackend.h"

#include "ScriptedListenServer.h"
#include "WatchResponses.h"
#include "foundation/NetworkReachability.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/StallingProxy.h"

#include <QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace firebase::firestore;
using namespace testsupport;
using namespace testsupport::watch;
using namespace std::chrono_literals;

namespace {

const std::string kProject = "demo-project";
// The database resource name the tests expect in three places: the request's database field, the
// resource-prefix header, and the parent of the query (with "/documents" appended).
const std::string kDatabase = "projects/demo-project/databases/(default)";

// Builds the full document name under events in kProject, as the server would send it; lastIds
// later compares only the short id, such as "e1".
std::string event(const std::string& id)
{
    return documentName(kProject, "events/" + id);
}

// A document of the events query as the wire carries it: the field it is ordered by, and a title.
std::map<std::string, v1::Value> timedFields(std::int64_t seconds, const std::string& title = "t")
{
    // Events are ordered by timestamp descending, so a larger seconds value sorts earlier. For
    // example, playFirstResult uses 1000 - i, which gives e1 999 and e2 998, so e1 comes first.
    return {{"timestamp", timestampValue(seconds)}, {"title", stringValue(title)}};
}

QByteArray readFile(const char* path)
{
    QFile file(QString::fromUtf8(path));
    // An unopenable file yields an empty array; the TLS SetUp asserts that the certificate is not
    // empty, so a missing file fails there and not at the handshake.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a listener received, in order.
struct Recorder {
    // Snapshots and errors are kept in separate lists so a test can count each kind on its own;
    // the order within each list is the order of delivery.
    std::vector<QuerySnapshot> snapshots;
    std::vector<FirestoreError> errors;

    SnapshotCallback callback()
    {
        // The lambda captures this, so the Recorder must stay at one address for as long as a
        // listener can still call it.
        return [this](std::optional<QuerySnapshot> snapshot, std::optional<FirestoreError> error) {
            // An error takes precedence over a snapshot. A call that carries neither is recorded
            // as an empty QuerySnapshot, and it still counts toward waitForSnapshots.
            if (error)
                errors.push_back(*error);
            else
                snapshots.push_back(snapshot.value_or(QuerySnapshot{}));
        };
    }
    bool waitForSnapshots(std::size_t count) const
    {
        // qWaitFor runs the Qt event loop while it waits, and that loop is where these callbacks
        // arrive. It gives up after 10 s and returns false, so an ASSERT fails instead of hanging.
        // Using >= means extra snapshots pass the wait; tests check exact counts separately.
        return QTest::qWaitFor([&] { return snapshots.size() >= count; }, 10000);
    }
    bool waitForErrors(std::size_t count) const
    {
        return QTest::qWaitFor([&] { return errors.size() >= count; }, 10000);
    }
    // The document identifiers of the last snapshot, in its order.
    std::vector<std::string> lastIds() const
    {
        std::vector<std::string> ids;
        // With no snapshot yet this returns an empty list, the same as for an empty result.
        if (!snapshots.empty())
            for (const DocumentSnapshot& document : snapshots.back().documents)
                ids.push_back(document.documentId().toStdString());
        return ids;
    }
};

QueryDefinition eventsQuery(std::optional<int> limit = 50)
{
    // The query is userId == "u1", ordered by timestamp with the flag true; the first test shows
    // this flag travels as DESCENDING. The default limit of 50 is never reached by the few
    // documents the tests send, unless a test passes a smaller limit.
    return QueryDefinition{QStringLiteral("events"),
                           {{QStringLiteral("userId"), FieldFilter::Op::Equal, Value::string(QStringLiteral("u1"))}},
                           OrderBy{QStringLiteral("timestamp"), true},
                           limit};
}

class GrpcBackendTest : public ::testing::Test {
protected:
    // Each test gets a fresh server, so stream indices and request logs always start from zero.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    GrpcBackendOptions emulatorOptions() const
    {
        GrpcBackendOptions options = GrpcBackendOptions::emulator(QString::fromStdString(kProject), server.address());
        // The first two values are the first delay and its multiplier, and the third is the
        // ceiling; the growing-wait test shows 100ms with 2.0 giving 100, 200 and 400. Short waits
        // keep the reconnection tests fast.
        options.backoff = {5ms, 1.5, 50ms, 0.0};
        options.connectionBackoff = 20ms;
        return options;
    }
    std::unique_ptr<GrpcBackend> makeBackend() const { return std::make_unique<GrpcBackend>(emulatorOptions()); }

    // The target id the client chose on `stream`.
    int targetOf(int stream)
    {
        // This uses EXPECT, not ASSERT, so it can return a value. If no request arrived it returns
        // 0, which then fails the later comparisons.
        EXPECT_TRUE(server.waitForRequests(stream, 1));
        const auto requests = server.requests(stream);
        return requests.empty() ? 0 : requests.front().add_target().target_id();
    }
    std::string resumeTokenOf(int stream)
    {
        EXPECT_TRUE(server.waitForRequests(stream, 1));
        const auto requests = server.requests(stream);
        // An empty resume token means the client listens from scratch. A non-empty one is the
        // token of the last consistent point the listener saw.
        return requests.empty() ? std::string() : requests.front().add_target().resume_token();
    }

    // Plays a first result of documents e1 (newest) .. eN on `stream` and waits for its snapshot.
    void playFirstResult(int stream, Recorder& recorder, int count, const std::string& token = "t1")
    {
        // Indices start at zero, so reaching stream s needs s + 1 accepted streams.
        ASSERT_TRUE(server.waitForStreams(stream + 1));
        const int target = targetOf(stream);
        std::vector<v1::ListenResponse> script{targetAdded(target)};
        for (int i = 1; i <= count; ++i)
            script.push_back(documentChanged(event("e" + std::to_string(i)), timedFields(1000 - i), target));
        // CURRENT alone raises nothing; the snapshot comes only at the global consistent point
        // that follows, here with read time 10.
        script.push_back(targetCurrent(target, token));
        script.push_back(consistentPoint(10, token));
        // The count is taken before sending, so the wait is satisfied only by a snapshot this
        // script causes.
        const std::size_t before = recorder.snapshots.size();
        server.send(stream, script);
        ASSERT_TRUE(recorder.waitForSnapshots(before + 1));
    }

    // After a first result of e1 with `token`: `stream` resumes from the token, and a new
    // document e2 on it is the listener's next snapshot, with no error on the way.
    void expectResumedWithANewDocument(int stream, Recorder& recorder, const std::string& token)
    {
        ASSERT_TRUE(server.waitForStreams(stream + 1));
        EXPECT_EQ(resumeTokenOf(stream), token);
        const int id = targetOf(stream);
        const std::size_t before = recorder.snapshots.size();
        // e2 has timestamp 1, older than e1's 999, so it sorts after e1. The new consistent point
        // uses token t2 and read time 20.
        server.send(stream, {targetAdded(id), documentChanged(event("e2"), timedFields(1), id), targetCurrent(id, "t2"),
                             consistentPoint(20, "t2")});
        ASSERT_TRUE(recorder.waitForSnapshots(before + 1));
        EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"e1", "e2"}));
        EXPECT_TRUE(recorder.errors.empty());
    }

    ScriptedListenServer server;
};

TEST_F(GrpcBackendTest, SendsTheQueryWithTheDatabaseHeadersAndRaisesTheFirstSnapshotOnlyWhenConsistent)
{
    auto backend = makeBackend();
    Recorder recorder;
    backend->listen(eventsQuery(2), recorder.callback());
    ASSERT_TRUE(server.waitForStreams(1));
    ASSERT_TRUE(server.waitForRequests(0, 1));

    // Nothing has been seen yet, so the first request must add a target with a positive id and an
    // empty resume token.
    const v1::ListenRequest request = server.requests(0).front();
    EXPECT_EQ(request.database(), kDatabase);
    ASSERT_TRUE(request.has_add_target());
    const v1::Target& target = request.add_target();
    EXPECT_GT(target.target_id(), 0);
    EXPECT_TRUE(target.resume_token().empty());
    EXPECT_EQ(target.query().parent(), kDatabase + "/documents");
    const v1::StructuredQuery& query = target.query().structured_query();
    ASSERT_EQ(query.from_size(), 1);
    EXPECT_EQ(query.from(0).collection_id(), "events");
    EXPECT_EQ(query.where().field_filter().field().field_path(), "userId");
    EXPECT_EQ(query.where().field_filter().op(), v1::StructuredQuery::FieldFilter::EQUAL);
    EXPECT_EQ(query.where().field_filter().value().string_value(), "u1");
    ASSERT_EQ(query.order_by_size(), 1);
    EXPECT_EQ(query.order_by(0).field().field_path(), "timestamp");
    // The true flag of eventsQuery's OrderBy arrives as DESCENDING.
    EXPECT_EQ(query.order_by(0).direction(), v1::StructuredQuery::DESCENDING);
    EXPECT_EQ(query.limit().value(), 2);

    // These headers are read from the call's metadata, not from the message. The test expects the
    // emulator options to send "Bearer owner".
    EXPECT_EQ(server.metadata(0, "authorization"), "Bearer owner");
    EXPECT_EQ(server.metadata(0, "google-cloud-resource-prefix"), kDatabase);
    EXPECT_EQ(server.metadata(0, "x-goog-request-params"), "database=" + kDatabase);

    // Three documents for a limit of two, two of them at the same time: the newest two come,
    // the tie broken by document name in the order's direction. The CURRENT alone and a
    // target-specific NO_CHANGE raise nothing; the global consistent point does.
    const int id = target.target_id();
    // consistentPoint builds a change with no target ids. Adding this target's id makes it the
    // target-specific kind, at read time 9, which must not raise a snapshot.
    v1::ListenResponse targetOnly = consistentPoint(9, "t0");
    targetOnly.mutable_target_change()->add_target_ids(id);
    server.send(0,
                {targetAdded(id), documentChanged(event("a"), timedFields(500), id),
                 documentChanged(event("b"), timedFields(900), id), documentChanged(event("c"), timedFields(900), id),
                 targetCurrent(id, "t1"), targetOnly, consistentPoint(10, "t1")});
    ASSERT_TRUE(recorder.waitForSnapshots(1));
    // Exactly one snapshot arrives: neither CURRENT nor the targeted change raised an earlier one.
    EXPECT_EQ(recorder.snapshots.size(), 1u);
    // b and c at 900 are newer than a at 500, so the limit of 2 drops a. The descending tie on
    // name puts c before b.
    EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"c", "b"}));
    const DocumentSnapshot& first = recorder.snapshots.back().documents.front();
    EXPECT_EQ(first.path(), QStringLiteral("events/c"));
    // A wire timestamp of 900 seconds arrives as a Value::timestamp with zero nanoseconds.
    EXPECT_EQ(*first.field(QStringLiteral("timestamp")), Value::timestamp(Timestamp::fromValidParts(900, 0)));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GrpcBackendTest, AnEmptyResultIsStillAFirstSnapshot)
{
    auto backend = makeBackend();
    Recorder recorder;
    // An empty result still gets its snapshot once consistent, so the listener learns that the
    // query matches nothing.
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 0);
    EXPECT_TRUE(recorder.snapshots.back().documents.empty());
}

TEST_F(GrpcBackendTest, AddsChangesAndRemovalsArriveAsWholeResultsAtEachConsistentPoint)
{
    auto backend = makeBackend();
    Recorder recorder;
    backend->listen(eventsQuery(3), recorder.callback());
    playFirstResult(0, recorder, 2); // e1 (999), e2 (998)
    const int id = targetOf(0);

    struct Step {
        const char* what;
        std::vector<v1::ListenResponse> responses;
        std::vector<std::string> ids;
    };
    // Each step's responses are followed by one consistent point, and ids is the whole expected
    // result afterward. For example, changing e2 to 3000 moves it ahead of n at 2000 and e1 at
    // 999.
    const std::vector<Step> steps{
        {"added", {documentChanged(event("n"), timedFields(2000), id)}, {"n", "e1", "e2"}},
        {"changed and reordered", {documentChanged(event("e2"), timedFields(3000, "new"), id)}, {"e2", "n", "e1"}},
        {"deleted", {documentDeleted(event("n"), id)}, {"e2", "e1"}},
        {"no longer matching", {documentLeft(event("e1"), id)}, {"e2"}},
        // A newer one pushes the oldest out of the limit: the server names the one that left.
        {"out of the limit",
         {documentChanged(event("x"), timedFields(4000), id), documentChanged(event("y"), timedFields(5000), id),
          documentChanged(event("z"), timedFields(6000), id), documentRemoved(event("e2"), id)},
         {"z", "y", "x"}},
    };
    // Read times continue above the first result's 10; the steps use 21 to 25, with tokens t21 to
    // t25.
    std::int64_t readTime = 20;
    for (const Step& step : steps) {
        const std::size_t before = recorder.snapshots.size();
        std::vector<v1::ListenResponse> script = step.responses;
        ++readTime;
        script.push_back(consistentPoint(readTime, "t" + std::to_string(readTime)));
        server.send(0, script);
        ASSERT_TRUE(recorder.waitForSnapshots(before + 1)) << step.what;
        // Exactly one snapshot per consistent point, however many changes came before it.
        EXPECT_EQ(recorder.snapshots.size(), before + 1) << step.what;
        EXPECT_EQ(recorder.lastIds(), step.ids) << step.what;
    }
    // snapshots[2] follows the "changed and reordered" step (index 0 is the first result, 1 is
    // "added"), so its first document is e2 with the new title.
    EXPECT_EQ(*recorder.snapshots[2].documents.front().field(QStringLiteral("title")),
              Value::string(QStringLiteral("new")));
    // None of these changes reopens the stream; everything arrives on stream 0.
    EXPECT_EQ(server.streamCount(), 1);
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GrpcBackendTest, AResetReplacesTheWholeSet)
{
    auto backend = makeBackend();
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 3); // e1, e2, e3
    const int id = targetOf(0);

    // After a reset only the documents sent again count. e1 and e3 are dropped without any delete,
    // and f at 1 sorts after e2 at 998.
    server.send(0,
                {targetReset(id), documentChanged(event("e2"), timedFields(998), id),
                 documentChanged(event("f"), timedFields(1), id), targetCurrent(id, "t2"), consistentPoint(20, "t2")});
    ASSERT_TRUE(recorder.waitForSnapshots(2));
    EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"e2", "f"}));
}

TEST_F(GrpcBackendTest, AnExistenceFilterThatDisagreesListensAgainFromScratch)
{
    auto backend = makeBackend();
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 3);
    const int id = targetOf(0);

    // A count that agrees changes nothing: the stream goes on.
    server.send(0,
                {existenceFilter(id, 3), documentChanged(event("e4"), timedFields(1), id), consistentPoint(20, "t2")});
    ASSERT_TRUE(recorder.waitForSnapshots(2));
    EXPECT_EQ(server.streamCount(), 1);

    // Four held, the server counts two: e2 and e3 went away unnamed.
    server.send(0, existenceFilter(id, 2));
    // The client ends stream 0 itself and opens stream 1 with an empty resume token. The token
    // after the mismatch cannot be trusted, since it would hide the documents that went away
    // unnamed.
    ASSERT_TRUE(server.waitForStreams(2));
    EXPECT_TRUE(server.waitForClosed(0));
    EXPECT_TRUE(server.wasCancelledByClient(0));
    EXPECT_TRUE(resumeTokenOf(1).empty());

    const int again = targetOf(1);
    // The fresh result replaces the held set entirely, so e2 and e3 are gone without any delete
    // being sent.
    server.send(1, {targetAdded(again), documentChanged(event("e1"), timedFields(999), again),
                    documentChanged(event("e4"), timedFields(1), again), targetCurrent(again, "t3"),
                    consistentPoint(30, "t3")});
    ASSERT_TRUE(recorder.waitForSnapshots(3));
    EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"e1", "e4"}));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GrpcBackendTest, AStreamCutInTheMiddleOfAChangeResumesWithoutLosingOrDoublingAnything)
{
    auto backend = makeBackend();
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1, "after-first"); // e1
    const int id = targetOf(0);

    // Half a change: the consistent point never comes.
    server.send(0, {documentChanged(event("e2"), timedFields(5), id), targetCurrent(id, "half")});
    server.finish(0, grpc::Status(grpc::StatusCode::UNAVAILABLE, "connection reset"));

    ASSERT_TRUE(server.waitForStreams(2));
    // The reopened stream resumes from the last consistent point's token, not from the one seen
    // after it.
    EXPECT_EQ(resumeTokenOf(1), "after-first");
    const int again = targetOf(1);
    // The server sends what changed after the token again, and one more.
    server.send(1, {targetAdded(again), documentChanged(event("e2"), timedFields(5), again),
                    documentChanged(event("e3"), timedFields(4), again), targetCurrent(again, "t2"),
                    consistentPoint(20, "t2")});
    ASSERT_TRUE(recorder.waitForSnapshots(2));
    // Exactly two snapshots: the half change raised none, and e2, though sent twice, appears once
    // in the result.
    EXPECT_EQ(recorder.snapshots.size(), 2u);
    EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GrpcBackendTest, ReconnectsToARestartedServerOnTheSamePort)
{
    auto backend = makeBackend();
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1, "before-restart");

    // Stopping the server ends stream 0; starting it again on the same port gives the client
    // somewhere to reconnect, and the accepted stream becomes index 1.
    server.stop();
    ASSERT_TRUE(server.start());
    expectResumedWithANewDocument(1, recorder, "before-restart");
}

// How a listener takes the end of its stream, by the status it ended with: every stream is
// opened again, after the backoff's next delay or at its maximum, and the codes that say the
// request itself is wrong reach the listener. The waits run on a clock of the test's own, which
// shows which of the two each one is.
struct EndingCase {
    grpc::StatusCode code;
    // True when the reopening waits the backoff's ceiling rather than its first delay of 5ms.
    bool waitsTheMaximum;
    // True when the listener gets an error callback and its next stream starts from scratch,
    // without a resume token.
    bool reachesListener;
};

class StreamEndTest : public GrpcBackendTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(StreamEndTest, OpensTheStreamAgainAfterTheWaitItsStatusCallsFor)
{
    const EndingCase& c = GetParam();
    GrpcBackendOptions options = emulatorOptions();
    ManualClock clock;
    options.clock = &clock;
    // A one-hour ceiling cannot be confused with the 5ms first delay in nextDue.
    options.backoff = {5ms, 1.5, std::chrono::hours(1), 0.0};
    GrpcBackend backend(options);
    Recorder recorder;
    backend.listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 2, "resume-here");
    // Every case ends with the same message, so the error checks below hold whichever code reaches
    // the listener.
    server.finish(0, grpc::Status(c.code, "Missing or insufficient permissions."));

    if (c.reachesListener) {
        ASSERT_TRUE(recorder.waitForErrors(1));
        const FirestoreError& error = recorder.errors.front();
        EXPECT_EQ(static_cast<int>(error.errorCode()), static_cast<int>(c.code));
        EXPECT_EQ(error.message(), QStringLiteral("Missing or insufficient permissions."));
        // The localized description is the code's name, a colon and a space, then the server's
        // message.
        EXPECT_EQ(error.localizedDescription(),
                  errorCodeName(error.errorCode()) + QStringLiteral(": Missing or insufficient permissions."));
    }
    EXPECT_TRUE(server.waitForClosed(0));
    // This waits until the backend has scheduled its reopening timer on the manual clock; before
    // that, nextDue is empty.
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.nextDue().has_value(); }));
    const std::chrono::milliseconds wait = c.waitsTheMaximum ? std::chrono::hours(1) : 5ms;
    EXPECT_EQ(clock.nextDue(), std::optional(wait));
    // Nothing advances the manual clock by itself, so a second stream at this point would mean the
    // wait was skipped.
    EXPECT_EQ(server.streamCount(), 1) << "opened again before the wait was over";
    clock.advance(wait);
    ASSERT_TRUE(server.waitForStreams(2));
    const int id = targetOf(1);
    if (c.reachesListener) {
        // The listener starts over: the whole result, unchanged, is its next snapshot.
        EXPECT_TRUE(resumeTokenOf(1).empty());
        // From scratch, the unchanged e1 and e2 come again as a whole result and raise a second
        // snapshot.
        playFirstResult(1, recorder, 2);
        EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"e1", "e2"}));
    } else {
        EXPECT_EQ(resumeTokenOf(1), "resume-here");
        // Nothing changed meanwhile: the server says so, and the listener hears nothing; the
        // next real change is the next snapshot.
        server.send(1, {targetAdded(id), targetCurrent(id, "t2"), consistentPoint(20, "t2"),
                        documentChanged(event("e9"), timedFields(1), id), consistentPoint(21, "t3")});
        ASSERT_TRUE(recorder.waitForSnapshots(2));
        EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"e1", "e2", "e9"}));
    }
    // Both branches end with two snapshots: the first result and exactly one after the reopening.
    EXPECT_EQ(recorder.snapshots.size(), 2u);
    EXPECT_EQ(recorder.errors.size(), c.reachesListener ? 1u : 0u);
}

// Most codes split evenly between waiting the ceiling with an error and retrying quietly.
// RESOURCE_EXHAUSTED is the one that waits the ceiling without reaching the listener.
INSTANTIATE_TEST_SUITE_P(
    Codes, StreamEndTest,
    ::testing::Values(
        EndingCase{grpc::StatusCode::OK, false, false}, EndingCase{grpc::StatusCode::CANCELLED, false, false},
        EndingCase{grpc::StatusCode::UNKNOWN, false, false}, EndingCase{grpc::StatusCode::INVALID_ARGUMENT, true, true},
        EndingCase{grpc::StatusCode::DEADLINE_EXCEEDED, false, false},
        EndingCase{grpc::StatusCode::NOT_FOUND, true, true}, EndingCase{grpc::StatusCode::ALREADY_EXISTS, false, false},
        EndingCase{grpc::StatusCode::PERMISSION_DENIED, true, true},
        EndingCase{grpc::StatusCode::RESOURCE_EXHAUSTED, true, false},
        EndingCase{grpc::StatusCode::FAILED_PRECONDITION, true, true},
        EndingCase{grpc::StatusCode::ABORTED, false, false}, EndingCase{grpc::StatusCode::OUT_OF_RANGE, true, true},
        EndingCase{grpc::StatusCode::UNIMPLEMENTED, true, true}, EndingCase{grpc::StatusCode::INTERNAL, false, false},
        EndingCase{grpc::StatusCode::UNAVAILABLE, false, false}, EndingCase{grpc::StatusCode::DATA_LOSS, true, true},
        // Without TLS there is no token to fetch afresh: a plain retry.
        EndingCase{grpc::StatusCode::UNAUTHENTICATED, false, false}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return "Code" + std::to_string(int(info.param.code)); });

// A failure the listener hears of, by the two ways the server says the query itself is wrong:
// the target removed with a cause (true), or the stream ended with PERMISSION_DENIED (false).
class RecoveryTest : public GrpcBackendTest, public ::testing::WithParamInterface<bool> {
protected:
    void failOn(int stream)
    {
        // failOn may be called for a later stream, so it first waits for that stream to be
        // accepted.
        ASSERT_TRUE(server.waitForStreams(stream + 1));
        const int id = targetOf(stream);
        // Both routes carry the same message, so the error checks in the test hold for either
        // route.
        if (GetParam())
            server.send(stream, {targetAdded(id), targetRemoved(id, 7, "Missing or insufficient permissions.")});
        else
            server.finish(stream,
                          grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "Missing or insufficient permissions."));
    }
};

TEST_P(RecoveryTest, AFailureReachesTheListenerOnceAndTheListenerComesBackOnceTheServerIsMended)
{
    GrpcBackendOptions options = emulatorOptions();
    ManualClock clock;
    options.clock = &clock;
    // A ceiling of 200ms is what each fireTimerDueIn below expects as the wait after a failure.
    options.backoff = {5ms, 1.5, 200ms, 0.0};
    GrpcBackend backend(options);
    Recorder recorder;
    backend.listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1, "resume-here");

    failOn(0);
    ASSERT_TRUE(recorder.waitForErrors(1));
    EXPECT_EQ(recorder.errors.front().errorCode(), ErrorCode::PermissionDenied);
    EXPECT_EQ(recorder.errors.front().localizedDescription(),
              QStringLiteral("PERMISSION_DENIED: Missing or insufficient permissions."));
    // Listened to again at the backoff's maximum, from scratch; failing again says nothing new.
    EXPECT_TRUE(clock.fireTimerDueIn(200ms));
    ASSERT_TRUE(server.waitForStreams(2));
    EXPECT_TRUE(resumeTokenOf(1).empty());
    failOn(1);
    // A second failure schedules the same ceiling wait again; the check at the end confirms it
    // raised no second error.
    EXPECT_TRUE(clock.fireTimerDueIn(200ms));

    // Mended: the whole result is the listener's next snapshot, though nothing in it changed.
    playFirstResult(2, recorder, 1);
    EXPECT_EQ(recorder.snapshots.size(), 2u);
    EXPECT_EQ(recorder.lastIds(), (std::vector<std::string>{"e1"}));
    EXPECT_EQ(recorder.errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, RecoveryTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("TargetRemovedWithACause") : std::string("StreamEndedPermissionDenied");
});

TEST_F(GrpcBackendTest, AServerThatKeepsAnsweringWithAWrongExistenceFilterMeetsAGrowingWait)
{
    GrpcBackendOptions options = emulatorOptions();
    ManualClock clock;
    options.clock = &clock;
    // The ceiling of one hour is far off, so over four streams the wait only doubles: 100, 200,
    // then 400 ms.
    options.backoff = {100ms, 2.0, std::chrono::hours(1), 0.0};
    GrpcBackend backend(options);
    Recorder recorder;
    backend.listen(eventsQuery(), recorder.callback());

    // 100, 200, 400 ms before the streams after the first.
    for (int stream = 0; stream < 4; ++stream) {
        if (stream > 0) {
            // Before stream s the wait is 100ms * 2^(s-1): 100 for stream 1, 200 for 2, and 400
            // for 3.
            EXPECT_TRUE(clock.fireTimerDueIn(100ms * (1 << (stream - 1)))) << "before stream " << stream;
        }
        ASSERT_TRUE(server.waitForStreams(stream + 1));
        const int id = targetOf(stream);
        server.send(stream,
                    {targetAdded(id), documentChanged(event("e1"), timedFields(1), id), existenceFilter(id, 5)});
    }
    // A wrong count only restarts the listen; it is never reported to the listener.
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GrpcBackendTest, AServerThatTakesTheCallAndNeverAnswersIsLeftForAnotherStream)
{
    GrpcBackendOptions options = emulatorOptions();
    ManualClock clock;
    options.clock = &clock;
    // The server accepts the call but sends nothing, so this 300ms timeout is the only thing that
    // ends stream 0.
    options.answerTimeout = 300ms;
    GrpcBackend backend(options);
    Recorder recorder;
    backend.listen(eventsQuery(), recorder.callback());

    ASSERT_TRUE(server.waitForStreams(1)); // the server has taken the call
    EXPECT_TRUE(clock.fireTimerDueIn(300ms)) << "the answer timeout";
    // After the timeout the ordinary backoff applies; emulatorOptions sets its first delay to 5ms.
    EXPECT_TRUE(clock.fireTimerDueIn(5ms)) << "the backoff's first wait";
    ASSERT_TRUE(server.waitForStreams(2));
    EXPECT_TRUE(server.waitForClosed(0));
    EXPECT_TRUE(server.wasCancelledByClient(0));
    playFirstResult(1, recorder, 1);
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GrpcBackendTest, AConnectionThatStopsCarryingAnythingIsFoundDeadByItsPing)
{
    // The proxy sits between client and server and forwards bytes to the server's port until told
    // to stall.
    StallingProxy proxy(static_cast<quint16>(server.port()));
    ASSERT_TRUE(proxy.start());
    GrpcBackendOptions options = emulatorOptions();
    options.host = proxy.address();
    // Pings go out after 500ms of silence, and an unanswered ping counts as a dead connection
    // after 300ms more.
    options.keepaliveTime = 500ms;
    options.keepaliveTimeout = 300ms;
    GrpcBackend backend(options);
    Recorder recorder;
    backend.listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1, "before-the-stall");

    // Bytes stop flowing on the existing connection, but it is not closed, so only the unanswered
    // ping can reveal it.
    proxy.stallOpenConnections();
    ASSERT_TRUE(server.waitForStreams(2));
    // Two proxied connections show that the client dialled afresh instead of reusing the stalled
    // connection.
    EXPECT_EQ(proxy.connectionCount(), 2);
    expectResumedWithANewDocument(1, recorder, "before-the-stall");
}

TEST_F(GrpcBackendTest, WhenTheNetworkComesBackTheListenerTriesAgainAtOnce)
{
    GrpcBackendOptions options = emulatorOptions();
    // With an hour-long first delay, nothing but the network report can reopen the stream within
    // the 10-second wait.
    options.backoff = {std::chrono::hours(1), 1.5, std::chrono::hours(1), 0.0};
    GrpcBackend backend(options);
    Recorder recorder;
    backend.listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1, "before-the-outage");

    server.stop();
    ASSERT_TRUE(server.start());
    // The listener waits an hour once it has seen the stream end; the desktop tells it of the
    // network until it tries again.
    foundation::NetworkReachability& network = foundation::NetworkReachability::shared();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each pass reports a drop and then a return, because a report that comes before the
            // listener has seen the stream end has nothing to retry.
            network.report(false);
            network.report(true);
            return server.streamCount() >= 2;
        },
        10000));
    expectResumedWithANewDocument(1, recorder, "before-the-outage");
}

// A message that is no message of the protocol ends its stream, which is opened again from the
// last consistent point: bytes that do not parse (true), or a document nested past protobuf's
// depth limit though each level is well formed (false).
class UnreadableMessageTest : public GrpcBackendTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnreadableMessageTest, EndsTheStreamAndTheNextOneResumes)
{
    auto backend = makeBackend();
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1, "resume-here");
    const int id = targetOf(0);

    if (GetParam()) {
        // These bytes are not a ListenResponse the client can parse.
        server.sendRaw(0, QByteArray("\xff\xff\xff\xff garbage"));
    } else {
        v1::Value value = stringValue("deep");
        // Two hundred nested map levels, each well formed on its own, wrap a single string; the
        // whole exceeds protobuf's parse depth.
        for (int level = 0; level < 200; ++level) {
            v1::Value outer;
            (*outer.mutable_map_value()->mutable_fields())["a"] = value;
            value = outer;
        }
        server.send(0, documentChanged(event("deep"), {{"timestamp", timestampValue(5)}, {"nested", value}}, id));
    }

    ASSERT_TRUE(server.waitForStreams(2));
    // The client itself cancels stream 0 after the bad message, and the next stream resumes from
    // the last consistent point's token.
    EXPECT_TRUE(server.wasCancelledByClient(0));
    expectResumedWithANewDocument(1, recorder, "resume-here");
}

INSTANTIATE_TEST_SUITE_P(Messages, UnreadableMessageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Garbage") : std::string("NestedTooDeep");
                         });

// Messages reach the main thread a burst at a time: a burst of many changes to a few documents,
// with consistent points in between and the stream's end right behind it, arrives whole and in
// order, every snapshot before the end.
TEST_F(GrpcBackendTest, ALongBurstArrivesWholeAndInOrderBeforeTheStreamsEnd)
{
    // Change c touches document e(c % 10) with timestamp 1000 + c and title vc. Each point
    // therefore follows 100 changes, 10 to each document, 300 changes in all.
    constexpr int kDocuments = 10;
    constexpr int kPerPoint = 100;
    constexpr int kPoints = 3;
    auto backend = makeBackend();
    std::vector<std::string> seen; // each snapshot as its titles in order, and the error
    backend->listen(eventsQuery(), [&](std::optional<QuerySnapshot> snapshot, std::optional<FirestoreError> error) {
        if (error) {
            seen.push_back("error " + std::to_string(static_cast<int>(error->errorCode())));
            return;
        }
        std::string titles;
        // No error means a snapshot is present; the titles are joined in result order, each
        // followed by a space.
        for (const DocumentSnapshot& document : snapshot->documents)
            titles += document.field(QStringLiteral("title"))->asString()->toStdString() + " ";
        seen.push_back(titles);
    });
    ASSERT_TRUE(server.waitForStreams(1));
    const int id = targetOf(0);

    std::vector<v1::ListenResponse> script{targetAdded(id)};
    std::vector<std::string> expected;
    for (int point = 0; point < kPoints; ++point) {
        for (int i = 0; i < kPerPoint; ++i) {
            const int change = point * kPerPoint + i;
            script.push_back(documentChanged(event("e" + std::to_string(change % kDocuments)),
                                             timedFields(1000 + change, "v" + std::to_string(change)), id));
        }
        // CURRENT is sent only before the first point; the later points are plain consistent
        // points on a target that is already current.
        if (point == 0)
            script.push_back(targetCurrent(id, "t0"));
        script.push_back(consistentPoint(10 + point, "t" + std::to_string(point)));
        // Newest first: the last change of each document before this point.
        std::string titles;
        // At point 0, the last change to each document is one of changes 99 down to 90. Their
        // timestamps are also the newest, so the expected string is "v99 v98 ... v90 ".
        for (int change = (point + 1) * kPerPoint - 1; change >= (point + 1) * kPerPoint - kDocuments; --change)
            titles += "v" + std::to_string(change) + " ";
        expected.push_back(titles);
    }
    server.send(0, script);
    // The stream ends right behind the burst, so any snapshot delivered after the error, or lost,
    // would show in the comparison.
    server.finish(0, grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "rules changed"));
    expected.push_back("error " + std::to_string(static_cast<int>(ErrorCode::PermissionDenied)));

    // This waits for the error only and then compares the whole list, checking every snapshot came
    // before it, in order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty() && seen.back().starts_with("error"); }, 10000));
    EXPECT_EQ(seen, expected);
}

TEST_F(GrpcBackendTest, StoppingEndsTheStreamAndNothingArrivesAfterIt)
{
    auto backend = makeBackend();
    Recorder recorder;
    const Backend::ListenerId id = backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1);
    Recorder other;
    // A second listener on the same query gets a stream of its own, stream 1.
    backend->listen(eventsQuery(), other.callback());
    ASSERT_TRUE(server.waitForStreams(2));

    // The change reaches the client's queue, but the listener stops before the main thread
    // looks at it.
    const int target = targetOf(0);
    server.send(0, {documentChanged(event("late"), timedFields(5000), target), consistentPoint(20, "t2")});
    // The pause gives the change time to reach the client before stopListening runs; the main
    // thread has not delivered it, because nothing ran the event loop meanwhile.
    std::this_thread::sleep_for(200ms);
    backend->stopListening(id);

    EXPECT_TRUE(server.waitForClosed(0));
    EXPECT_TRUE(server.wasCancelledByClient(0));
    QTest::qWait(50);
    // Still one snapshot: the queued change was dropped once the listener stopped.
    EXPECT_EQ(recorder.snapshots.size(), 1u);
    EXPECT_FALSE(server.wasCancelledByClient(1)); // the other listener goes on
}

TEST_F(GrpcBackendTest, ACallbackMayStopItsOwnListener)
{
    auto backend = makeBackend();
    std::size_t calls = 0;
    // The callback reads id by reference, so it sees the value listen returned, as long as it runs
    // after this assignment.
    Backend::ListenerId id = 0;
    id = backend->listen(eventsQuery(), [&](std::optional<QuerySnapshot>, std::optional<FirestoreError>) {
        ++calls;
        backend->stopListening(id);
    });
    ASSERT_TRUE(server.waitForStreams(1));
    const int target = targetOf(0);
    // The second consistent point, with e1, would be a second call if stopping from inside the
    // callback did not take effect.
    server.send(0, {targetAdded(target), targetCurrent(target, "t1"), consistentPoint(10, "t1"),
                    documentChanged(event("e1"), timedFields(1), target), consistentPoint(11, "t2")});
    EXPECT_TRUE(server.waitForClosed(0));
    QTest::qWait(50);
    EXPECT_EQ(calls, 1u);
}

TEST_F(GrpcBackendTest, DestroyingTheBackendEndsEveryStreamPromptly)
{
    auto backend = makeBackend();
    Recorder a;
    Recorder b;
    backend->listen(eventsQuery(), a.callback());
    backend->listen(eventsQuery(), b.callback());
    ASSERT_TRUE(server.waitForStreams(2));
    // Waiting for stream 1's request ensures both listeners are fully open before the backend goes
    // away.
    ASSERT_TRUE(server.waitForRequests(1, 1));
    // A change with no consistent point is in flight, so destruction happens while a message is
    // pending.
    server.send(0, documentChanged(event("e1"), timedFields(1), targetOf(0)));

    const auto started = std::chrono::steady_clock::now();
    backend.reset();
    // The backend must not block for long on streams it is ending.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(server.waitForClosed(0));
    EXPECT_TRUE(server.waitForClosed(1));
    QTest::qWait(20);
    // Nothing reaches a listener after its backend is destroyed.
    EXPECT_TRUE(a.snapshots.empty());
}

// The user's token travels only over TLS; the scripted server presents a throwaway certificate.
class GrpcBackendTlsTest : public GrpcBackendTest {
protected:
    void SetUp() override
    {
        // LOOPBACK_CERT_PATH and LOOPBACK_KEY_PATH are macros that build settings must define for
        // this test.
        certificate = readFile(LOOPBACK_CERT_PATH);
        ASSERT_FALSE(certificate.isEmpty());
        server.stop();
        // The server restarts with the certificate and key, so every stream in these tests arrives
        // over TLS.
        ASSERT_TRUE(server.start(ScriptedListenServer::TlsIdentity{certificate, readFile(LOOPBACK_KEY_PATH)}));
    }

    std::unique_ptr<GrpcBackend> makeTlsBackend(TokenProvider provider)
    {
        GrpcBackendOptions options = emulatorOptions();
        options.useTls = true;
        // The client trusts only this certificate, so it accepts the loopback server's identity.
        options.rootCertificates = certificate;
        options.tokenProvider = std::move(provider);
        return std::make_unique<GrpcBackend>(options);
    }

    QByteArray certificate;
};

TEST_F(GrpcBackendTlsTest, ARefusedTokenIsFetchedAfreshBeforeEachNextAttempt)
{
    std::vector<bool> forced;
    auto backend = makeTlsBackend([&](bool forceRefresh, TokenCompletion done) {
        forced.push_back(forceRefresh);
        // Each forced refresh returns fresh-N, where N is the number of forced calls so far, so
        // every refreshed token can be told apart in the metadata.
        done(forceRefresh ? QStringLiteral("fresh-%1").arg(std::count(forced.begin(), forced.end(), true))
                          : QStringLiteral("secret-token"),
             std::nullopt);
    });
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());

    ASSERT_TRUE(server.waitForStreams(1));
    EXPECT_EQ(server.metadata(0, "authorization"), "Bearer secret-token");
    server.finish(0, grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "token expired"));
    ASSERT_TRUE(server.waitForStreams(2));
    EXPECT_EQ(server.metadata(1, "authorization"), "Bearer fresh-1");
    // Refused again after the refresh: the next attempt fetches afresh again, and the listener
    // carries on without hearing of it.
    server.finish(1, grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "token expired"));
    ASSERT_TRUE(server.waitForStreams(3));
    EXPECT_EQ(server.metadata(2, "authorization"), "Bearer fresh-2");
    // Only the first fetch is unforced; each UNAUTHENTICATED ending forces the next fetch.
    EXPECT_EQ(forced, (std::vector<bool>{false, true, true}));
    playFirstResult(2, recorder, 1);
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GrpcBackendTlsTest, WithoutATokenNoAuthorizationIsSent)
{
    // Neither a token nor an error: the stream still opens, without an authorization header.
    auto backend = makeTlsBackend([](bool, TokenCompletion done) { done(std::nullopt, std::nullopt); });
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1);
    EXPECT_FALSE(server.metadata(0, "authorization").has_value());
    EXPECT_EQ(server.metadata(0, "google-cloud-resource-prefix"), kDatabase);
}

TEST_F(GrpcBackendTlsTest, ATokenThatCannotBeFetchedIsRetriedLater)
{
    int calls = 0;
    auto backend = makeTlsBackend([&](bool, TokenCompletion done) {
        // The first fetch fails with an error; the second succeeds, and stream 0 is the first
        // stream to carry a token.
        if (++calls == 1)
            done(std::nullopt, foundation::Error(QStringLiteral("Auth"), 1, QStringLiteral("offline")));
        else
            done(QStringLiteral("token"), std::nullopt);
    });
    Recorder recorder;
    backend->listen(eventsQuery(), recorder.callback());
    playFirstResult(0, recorder, 1);
    // Exactly two fetches: the failed fetch is retried before a stream opens, and it never reaches
    // the listener.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(server.metadata(0, "authorization"), "Bearer token");
    EXPECT_TRUE(recorder.errors.empty());
}

TEST(GrpcBackendOptionsTest, TheEmulatorVariableSelectsPlainTextAndKeepsTheTokenOut)
{
    // The variable is saved and restored so this test leaves the process environment as it found
    // it.
    const QByteArray saved = qgetenv("FIRESTORE_EMULATOR_HOST");
    qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080");
    const GrpcBackendOptions emulator =
        GrpcBackendOptions::fromEnvironment(QStringLiteral("p"), [](bool, TokenCompletion) {});
    qunsetenv("FIRESTORE_EMULATOR_HOST");
    const GrpcBackendOptions production =
        GrpcBackendOptions::fromEnvironment(QStringLiteral("p"), [](bool, TokenCompletion) {});
    // isNull tells an unset variable apart from one set to an empty value; only a variable that
    // was set is put back.
    if (!saved.isNull())
        qputenv("FIRESTORE_EMULATOR_HOST", saved);

    EXPECT_EQ(emulator.host, QStringLiteral("127.0.0.1:8080"));
    EXPECT_FALSE(emulator.useTls);
    // Even though a provider is passed, the emulator options drop it, so no token travels in plain
    // text.
    EXPECT_FALSE(emulator.tokenProvider);
    EXPECT_EQ(emulator.projectId, QStringLiteral("p"));
    EXPECT_EQ(production.host, QStringLiteral("firestore.googleapis.com:443"));
    EXPECT_TRUE(production.useTls);
    EXPECT_TRUE(production.tokenProvider);
}

} // namespace
