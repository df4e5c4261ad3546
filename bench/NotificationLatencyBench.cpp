// From an event written into the database to its desktop notification, through the whole
// application kit in one process: the local Listen server over loopback gRPC, the network
// backend of listeners, the application state's listener tasks and new-event check, the
// notification center over a private session bus, and the recording notification server at the
// other end. Each iteration writes one event and times until its Notify call is recorded; the
// counters give the median and the 90th percentile of the iterations.
#include "state/AppState.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/grpc/GrpcBackend.h"
#include "foundation/UserDefaults.h"
#include "localbackend/LocalBackend.h"
#include "notifications/UserNotificationCenter.h"
#include "support/EventLoop.h"
#include "support/PrivateNotificationServer.h"
#include "support/SignedInEnvironment.h"

#include "WidgetBenchmarks.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using firebase::firestore::Firestore;
using firebase::firestore::GrpcBackend;
using firebase::firestore::GrpcBackendOptions;
using localbackend::LocalBackend;
using testsupport::waitUntil;

namespace {

// The webhooks, the shared webhooks, and the events of each: own, and shared with the user.
constexpr int kListTargets = 4;
constexpr int kNotificationTimeoutMs = 10000;

void BM_WriteToNotification(benchmark::State& state)
{
    QTemporaryDir defaults;
    foundation::UserDefaults::setStandardDirectory(defaults.path());
    testsupport::SignedInEnvironment account;
    testsupport::PrivateNotificationServer notifications;
    if (!defaults.isValid() || !account.start() || !notifications.start()) {
        state.SkipWithError("the account service or the notification server did not start");
        return;
    }
    LocalBackend::Options backendOptions;
    backendOptions.projectId = *account.options().projectId;
    LocalBackend backend(backendOptions);
    if (!backend.start()) {
        state.SkipWithError("the local backend did not start");
        return;
    }
    Firestore::configure(backendOptions.projectId, std::make_shared<GrpcBackend>(GrpcBackendOptions::emulator(
                                                       backendOptions.projectId, backend.firestoreHost())));
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, backend.userId());

    {
        AppState app;
        QCoro::Task<void> started = app.initialize();
        if (!waitUntil(
                [&] {
                    return app.hasReceivedInitialEventSnapshot() &&
                           backend.listenServer().activeTargetCount() >= kListTargets;
                },
                30000)) {
            state.SkipWithError("the application's listeners did not start");
        } else {
            const auto& calls = notifications.server().notifyCalls();
            std::vector<double> latencies;
            int written = 0;
            for (auto _ : state) {
                const qsizetype before = calls.size();
                const QString title = QStringLiteral("Event %1").arg(++written);
                QElapsedTimer timer;
                timer.start();
                backend.writeEvent({QStringLiteral("push"), title, QStringLiteral("Timed"), false});
                if (!waitUntil([&] { return calls.size() > before; }, kNotificationTimeoutMs) ||
                    calls.back().summary != QStringLiteral("[Default] ") + title) {
                    state.SkipWithError("no notification of the written event");
                    break;
                }
                const double seconds = double(timer.nsecsElapsed()) / 1e9;
                state.SetIterationTime(seconds);
                latencies.push_back(seconds * 1e6);
            }
            if (!latencies.empty()) {
                state.counters["median_us"] = bench::percentile(latencies, 0.5);
                state.counters["p90_us"] = bench::percentile(latencies, 0.9);
                state.counters["max_us"] = bench::percentile(latencies, 1.0);
            }
        }
        app.disconnect();
        testsupport::drainEvents();
    }
    Firestore::reset();
    notifications::UserNotificationCenter::resetCurrent();
    foundation::UserDefaults::setStandardDirectory(QString());
}
BENCHMARK(BM_WriteToNotification)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runInWidgetApplication(argc, argv);
}
