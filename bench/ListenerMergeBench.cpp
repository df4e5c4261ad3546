// One publication of the events listener: an own and a shared snapshot of 50 event documents
// each are decoded, merged, cleared of repeated identifiers, sorted newest first and cut to 50.

#include "services/FirestoreService.h"

#include "firebase/firestore/QuerySnapshot.h"
#include "firebase/firestore/Value.h"

#include <benchmark/benchmark.h>

using firebase::firestore::DocumentSnapshot;
using firebase::firestore::QuerySnapshot;
using firebase::firestore::Timestamp;
using firebase::firestore::Value;

namespace {

constexpr int kDocuments = 50;

// Newest first, as the query delivers them. Own and shared events interleave in time, and the
// last five shared documents are also own ones.
QuerySnapshot snapshot(const QString& prefix, std::int64_t offset)
{
    QuerySnapshot result;
    for (int i = 0; i < kDocuments; ++i) {
        const QString id =
            (prefix == "shared" && i >= kDocuments - 5) ? QStringLiteral("own%1").arg(i) : prefix + QString::number(i);
        Value::Map fields{
            {"type", Value::string("push")},
            {"title", Value::string(QStringLiteral("Deployment %1 finished").arg(i))},
            {"body", Value::string(QStringLiteral("Build %1 of the main branch went out to production.").arg(i))},
            {"payload", Value::map({{"status", Value::string("ok")}, {"build", Value::string(QString::number(i))}})},
            {"timestamp", Value::timestamp(Timestamp::fromValidParts(1'800'000'000 - 2 * i - offset, 0))},
            {"webhookId", Value::string(prefix + QStringLiteral("-webhook"))},
            {"viewerUids", Value::array({Value::string("u1"), Value::string("u2")})},
            {"userId", Value::string("u1")},
            {"authorizedUids", Value::array({Value::string("u1")})},
        };
        result.documents.emplace_back(QStringLiteral("events/") + id, std::move(fields));
    }
    return result;
}

void BM_PublishMergedEvents(benchmark::State& state)
{
    const std::optional<QuerySnapshot> own = snapshot(QStringLiteral("own"), 0);
    const std::optional<QuerySnapshot> shared = snapshot(QStringLiteral("shared"), 1);
    for (auto _ : state) {
        const QList<MarluneEvent> ownEvents = FirestoreService::decodeDocuments<MarluneEvent>(own);
        const QList<MarluneEvent> sharedEvents = FirestoreService::decodeDocuments<MarluneEvent>(shared);
        QList<MarluneEvent> merged = FirestoreService::mergedEvents(ownEvents, sharedEvents, kDocuments);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_PublishMergedEvents)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// What one snapshot handler call does: the new own snapshot is decoded and merged with the
// shared list kept from before.
void BM_PublishOneSnapshot(benchmark::State& state)
{
    const std::optional<QuerySnapshot> own = snapshot(QStringLiteral("own"), 0);
    const QList<MarluneEvent> sharedEvents =
        FirestoreService::decodeDocuments<MarluneEvent>(snapshot(QStringLiteral("shared"), 1));
    for (auto _ : state) {
        const QList<MarluneEvent> ownEvents = FirestoreService::decodeDocuments<MarluneEvent>(own);
        QList<MarluneEvent> merged = FirestoreService::mergedEvents(ownEvents, sharedEvents, kDocuments);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_PublishOneSnapshot)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The merge alone, over lists already decoded.
void BM_MergeDecodedEvents(benchmark::State& state)
{
    const QList<MarluneEvent> ownEvents =
        FirestoreService::decodeDocuments<MarluneEvent>(snapshot(QStringLiteral("own"), 0));
    const QList<MarluneEvent> sharedEvents =
        FirestoreService::decodeDocuments<MarluneEvent>(snapshot(QStringLiteral("shared"), 1));
    for (auto _ : state) {
        QList<MarluneEvent> merged = FirestoreService::mergedEvents(ownEvents, sharedEvents, kDocuments);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_MergeDecodedEvents)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
