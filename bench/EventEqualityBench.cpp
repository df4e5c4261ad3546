// Comparing two events whose payloads hold the same 4,000 keys, one spelt in normal form C
// ("ké…") and the other decomposed ("ke\u0301…"): once as decoded from their documents, once
// as records whose keys were never normalised, and the decoding itself.

#include "records/MarluneEvent.h"

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/Value.h"

#include <benchmark/benchmark.h>

using firebase::firestore::DocumentSnapshot;
using firebase::firestore::Timestamp;
using firebase::firestore::Value;

namespace {

// Both documents and both raw records hold this many payload keys.
constexpr int kKeys = 4000;

QString key(int i, bool composed)
{
    // The two spellings differ only in the prefix; the number makes each key distinct, so for i =
    // 12 both give a key that reads the same but differs in its UTF-16 units.
    return (composed ? QString::fromUtf8("k\u00e9") : QString::fromUtf8("ke\u0301")) + QString::number(i);
}

DocumentSnapshot document(bool composed)
{
    Value::Map payload;
    for (int i = 0; i < kKeys; ++i)
        payload.emplace(key(i, composed), Value::string(QStringLiteral("value %1").arg(i)));
    // Every field but the payload is the same in both documents, so any difference the comparison
    // meets lies in the payload's keys.
    Value::Map fields{
        {"type", Value::string("push")},
        {"title", Value::string("Title")},
        {"body", Value::string("Body")},
        {"payload", Value::map(std::move(payload))},
        {"timestamp", Value::timestamp(Timestamp::fromValidParts(1'800'000'000, 0))},
        {"webhookId", Value::string("wh")},
    };
    return DocumentSnapshot(QStringLiteral("events/e1"), std::move(fields));
}

MarluneEvent rawEvent(bool composed)
{
    // The base always comes from the composed document, so every field but the payload matches
    // between the two raw events.
    MarluneEvent event = MarluneEvent::fromDocument(document(true));
    // payload is optional; an empty map is set first so the inserts below go into it.
    event.payload = QMap<QString, QString>();
    for (int i = 0; i < kKeys; ++i)
        event.payload->insert(key(i, composed), QStringLiteral("value %1").arg(i));
    return event;
}

void BM_CompareDecodedEvents(benchmark::State& state)
{
    // Decoding happens once, outside the timed loop, so only the comparison is measured.
    const MarluneEvent composed = MarluneEvent::fromDocument(document(true));
    const MarluneEvent decomposed = MarluneEvent::fromDocument(document(false));
    for (auto _ : state) {
        bool equal = composed == decomposed;
        // Keeps the comparison from being dropped as unused.
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_CompareDecodedEvents)->Unit(benchmark::kMicrosecond);

void BM_CompareRecordsWithKeysNotNormalised(benchmark::State& state)
{
    const MarluneEvent composed = rawEvent(true);
    const MarluneEvent decomposed = rawEvent(false);
    for (auto _ : state) {
        bool equal = composed == decomposed;
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_CompareRecordsWithKeysNotNormalised)->Unit(benchmark::kMicrosecond);

void BM_DecodeDecomposedDocument(benchmark::State& state)
{
    // Built once, so only fromDocument is timed.
    const DocumentSnapshot decomposed = document(false);
    for (auto _ : state) {
        MarluneEvent event = MarluneEvent::fromDocument(decomposed);
        benchmark::DoNotOptimize(event);
    }
}
BENCHMARK(BM_DecodeDecomposedDocument)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
