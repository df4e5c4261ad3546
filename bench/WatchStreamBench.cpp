// A watch stream of 1,000 document changes in 20 consistent points (50 changes each, on 100
// documents of a limit-50 query ordered by time): the whole way from the scripted server over
// loopback gRPC to the listener's callback, and the watch target alone without the network.
#include "firebase/firestore/grpc/GrpcBackend.h"
#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/grpc/WatchTarget.h"

#include "ScriptedListenServer.h"
#include "WatchResponses.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

using namespace firebase::firestore;
using namespace testsupport::watch;

namespace {

constexpr int kChanges = 1000;
constexpr int kPoints = 20;
constexpr int kDocuments = 100;
const std::string kProject = "bench-project";

QueryDefinition eventsQuery()
{
    return QueryDefinition{QStringLiteral("events"),
                           {{QStringLiteral("userId"), FieldFilter::Op::Equal, Value::string(QStringLiteral("u1"))}},
                           OrderBy{QStringLiteral("timestamp"), true},
                           50};
}

// The server's side of the stream: the target's addition, then 20 rounds of 50 changes each
// closed by a consistent point (the first one also makes the target current).
std::vector<v1::ListenResponse> script(int targetId)
{
    std::vector<v1::ListenResponse> responses{targetAdded(targetId)};
    const int perPoint = kChanges / kPoints;
    for (int point = 0; point < kPoints; ++point) {
        for (int i = 0; i < perPoint; ++i) {
            const int change = point * perPoint + i;
            const std::string id = "e" + std::to_string(change % kDocuments);
            responses.push_back(documentChanged(documentName(kProject, "events/" + id),
                                                {{"timestamp", timestampValue(1'700'000'000 + change)},
                                                 {"userId", stringValue("u1")},
                                                 {"title", stringValue("Event " + std::to_string(change))},
                                                 {"webhookId", stringValue("w1")}},
                                                targetId));
        }
        const std::string token = "token-" + std::to_string(point);
        if (point == 0)
            responses.push_back(targetCurrent(targetId, token));
        responses.push_back(consistentPoint(100 + point, token));
    }
    return responses;
}

void setCounters(benchmark::State& state)
{
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["per_change"] =
        benchmark::Counter(iterations * kChanges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_snapshot"] =
        benchmark::Counter(iterations * kPoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WatchStreamOverLoopbackGrpc(benchmark::State& state)
{
    testsupport::ScriptedListenServer server;
    if (!server.start()) {
        state.SkipWithError("scripted server did not start");
        return;
    }
    GrpcBackendOptions options = GrpcBackendOptions::emulator(QString::fromStdString(kProject), server.address());
    GrpcBackend backend(options);

    // The server's messages are made once: the figure is the stream's, not the script's.
    constexpr int kTargetId = 1;
    const std::vector<v1::ListenResponse> responses = script(kTargetId);
    int stream = 0;
    for (auto _ : state) {
        int snapshots = 0;
        std::size_t lastSize = 0;
        const Backend::ListenerId id =
            backend.listen(eventsQuery(), [&](std::optional<QuerySnapshot> snapshot, std::optional<FirestoreError>) {
                ++snapshots;
                lastSize = snapshot ? snapshot->documents.size() : 0;
            });
        // A tight wait: the request is on its way at once, and the test helper's wait would
        // sleep 10 ms at its first look.
        while (server.requests(stream).empty())
            QCoreApplication::processEvents();
        if (server.requests(stream).front().add_target().target_id() != kTargetId) {
            state.SkipWithError("the listener chose another target id");
            return;
        }
        server.send(stream, responses);
        while (snapshots < kPoints)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(lastSize);
        backend.stopListening(id);
        ++stream;
    }
    setCounters(state);
}
BENCHMARK(BM_WatchStreamOverLoopbackGrpc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WatchTargetAlone(benchmark::State& state)
{
    const Serializer serializer(QString::fromStdString(kProject), QStringLiteral("(default)"));
    const std::vector<v1::ListenResponse> responses = script(1);
    for (auto _ : state) {
        WatchTarget target(eventsQuery(), 1);
        target.streamStarted();
        int snapshots = 0;
        for (const v1::ListenResponse& response : responses)
            snapshots += target.apply(response, serializer).outcome == WatchTarget::Outcome::Snapshot;
        if (snapshots != kPoints)
            state.SkipWithError("wrong number of snapshots");
    }
    setCounters(state);
}
BENCHMARK(BM_WatchTargetAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
