// Consistent points of one watch target that holds 1,000 documents: after the first result,
// 1,000 or 4,000 single-document changes, each followed by a consistent point. Every change gives
// one document the newest time, so every point moves it to the front and raises a snapshot.
// Both a limit-50 query ordered by time (the events listener's shape) and the same query without
// a limit (every held document in every snapshot) are measured; the figure is per_point.
#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/grpc/WatchTarget.h"

#include "WatchResponses.h"

#include <benchmark/benchmark.h>

using namespace firebase::firestore;
using namespace testsupport::watch;

namespace {

constexpr int kHeld = 1000;
constexpr int kTargetId = 1;
const std::string kProject = "bench-project";

QueryDefinition eventsQuery(bool limited)
{
    QueryDefinition query{QStringLiteral("events"),
                          {{QStringLiteral("userId"), FieldFilter::Op::Equal, Value::string(QStringLiteral("u1"))}},
                          OrderBy{QStringLiteral("timestamp"), true},
                          {}};
    if (limited)
        query.limit = 50;
    return query;
}

v1::ListenResponse eventChanged(int document, std::int64_t time)
{
    const std::string id = "event-" + std::to_string(document);
    v1::Value payload;
    (*payload.mutable_map_value()->mutable_fields())["status"] = stringValue("ok");
    (*payload.mutable_map_value()->mutable_fields())["count"] = integerValue(document);
    return documentChanged(documentName(kProject, "events/" + id),
                           {{"timestamp", timestampValue(time)},
                            {"userId", stringValue("u1")},
                            {"webhookId", stringValue("w" + std::to_string(document % 7))},
                            {"type", stringValue("push")},
                            {"title", stringValue("Event " + std::to_string(document))},
                            {"payload", payload}},
                           kTargetId);
}

// The held documents, the target made current and its first consistent point.
std::vector<v1::ListenResponse> firstResult()
{
    std::vector<v1::ListenResponse> responses{targetAdded(kTargetId)};
    for (int i = 0; i < kHeld; ++i)
        responses.push_back(eventChanged(i, 1'700'000'000 + i));
    responses.push_back(targetCurrent(kTargetId, "token-0"));
    responses.push_back(consistentPoint(100, "token-0"));
    return responses;
}

void BM_ConsistentPoints(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const bool limited = state.range(1) != 0;
    const Serializer serializer(QString::fromStdString(kProject), QStringLiteral("(default)"));
    const std::vector<v1::ListenResponse> first = firstResult();
    // One change message per held document, given a newer time before each use, so that both
    // runs read the same few messages and only the target's own work grows with the points.
    std::vector<v1::ListenResponse> changes;
    for (int i = 0; i < kHeld; ++i)
        changes.push_back(eventChanged(i, 0));
    const v1::ListenResponse consistent = consistentPoint(200, "token-1");

    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<WatchTarget>(eventsQuery(limited), kTargetId);
        target->streamStarted();
        for (const v1::ListenResponse& response : first)
            target->apply(response, serializer);
        state.ResumeTiming();

        int snapshots = 0;
        for (int i = 0; i < points; ++i) {
            // The documents in turn, spread over the held set, each to a time newer than any before.
            v1::ListenResponse& change = changes[static_cast<std::size_t>((i * 7919) % kHeld)];
            (*change.mutable_document_change()->mutable_document()->mutable_fields())["timestamp"]
                .mutable_timestamp_value()
                ->set_seconds(1'800'000'000 + i);
            target->apply(change, serializer);
            WatchTarget::Result result = target->apply(consistent, serializer);
            snapshots += result.outcome == WatchTarget::Outcome::Snapshot;
            benchmark::DoNotOptimize(result);
        }

        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
        if (snapshots != points)
            state.SkipWithError("a change that moved a document to the front raised no snapshot");
    }
    state.counters["per_point"] = benchmark::Counter(static_cast<double>(state.iterations()) * points,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConsistentPoints)
    ->ArgNames({"points", "limited"})
    ->ArgsProduct({{1000, 4000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
