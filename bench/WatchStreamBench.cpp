// A watch stream of 1,000 document changes in 20 consistent points (50 changes each, on 100
// documents of a limit-50 query ordered by time), measured two ways:
// - BM_WatchStreamOverLoopbackGrpc, the whole road: each iteration a listener of the gRPC backend
//   opens a Listen stream to a gRPC server on 127.0.0.1 in this process, which answers its request
//   with the script's messages (serialized once, before the iterations, and written back to back
//   from the server's own thread, not the main thread); the client's gRPC thread reads and parses
//   them, the main thread takes them through the watch target, and the listener's callback
//   receives the 20 snapshots, the last of them checked; then the listener stops. The figure is
//   the wall time of all that, the stream's opening and closing included.
// - BM_WatchTargetAlone: the same messages, parsed once before the iterations, through a fresh
//   watch target each iteration: the watch logic alone, without gRPC or the event loop.
#include "firebase/firestore/grpc/GrpcBackend.h"
#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/grpc/WatchTarget.h"

#include "BurstListenServer.h"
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
constexpr std::size_t kLimit = 50;
const std::string kProject = "bench-project";

QueryDefinition eventsQuery()
{
    return QueryDefinition{QStringLiteral("events"),
                           {{QStringLiteral("userId"), FieldFilter::Op::Equal, Value::string(QStringLiteral("u1"))}},
                           OrderBy{QStringLiteral("timestamp"), true},
                           static_cast<int>(kLimit)};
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
    constexpr int kTargetId = 1;
    // The server's messages are made once: the figure is the stream's, not the script's.
    testsupport::BurstListenServer server(testsupport::BurstListenServer::serialize(script(kTargetId)));
    if (!server.start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    GrpcBackendOptions options = GrpcBackendOptions::emulator(QString::fromStdString(kProject), server.address());
    GrpcBackend backend(options);

    int stream = 0;
    for (auto _ : state) {
        int snapshots = 0;
        std::size_t lastSize = 0;
        const Backend::ListenerId id =
            backend.listen(eventsQuery(), [&](std::optional<QuerySnapshot> snapshot, std::optional<FirestoreError>) {
                ++snapshots;
                lastSize = snapshot ? snapshot->documents.size() : 0;
            });
        const std::optional<v1::ListenRequest> request = server.waitForRequest(stream);
        if (!request || request->add_target().target_id() != kTargetId) {
            state.SkipWithError("the listener asked for another target");
            return;
        }
        while (snapshots < kPoints)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        backend.stopListening(id);
        if (lastSize != kLimit) {
            state.SkipWithError("the last snapshot does not hold the query's limit");
            return;
        }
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
