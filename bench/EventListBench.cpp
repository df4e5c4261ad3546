// One new event reaching the panel, with fifty events listed: from the new list landing in the
// application state to the panel laid out and painted with the new row at the top, the oldest
// row gone. The panel is open (a shown window on the offscreen platform) or closed (the same
// window hidden, where nothing is meant to happen until it opens). The counters give the median
// and the 90th percentile of the iterations.
#include "state/AppState.h"
#include "views/EventRowView.h"
#include "views/MenuBarView.h"

#include "foundation/UserDefaults.h"
#include "ui/Environment.h"
#include "ui/SceneWindow.h"

#include "WidgetBenchmarks.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kListed = 50;

MarluneEvent makeEvent(int number)
{
    MarluneEvent event;
    event.id = QStringLiteral("event-%1").arg(number);
    event.type = EventType::push;
    event.title = QStringLiteral("Order #%1").arg(1000 + number);
    event.body = QStringLiteral("Paid by card");
    event.timestamp = firebase::firestore::Timestamp::fromValidParts(1'700'000'000 + number, 0);
    event.webhookId = QStringLiteral("wh1");
    return event;
}

void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The row of `id` when it is built and on screen.
bool isShown(const QWidget* panel, const QString& id)
{
    for (const EventRowView* row : panel->findChildren<EventRowView*>())
        if (row->event().id == id)
            return row->isVisible() && row->currentBody();
    return false;
}

void run(benchmark::State& state, bool panelOpen)
{
    QTemporaryDir defaults;
    foundation::UserDefaults::setStandardDirectory(defaults.path());
    {
        AppState app;
        app.setPairedUserId(QStringLiteral("user1"));
        app.setIsPaired(true);
        QList<MarluneEvent> listed;
        int next = 0;
        for (; next < kListed; ++next)
            listed.prepend(makeEvent(next));
        app.setEvents(listed);

        ui::Environment environment;
        environment.setObject(&app);
        ui::SceneWindow panel(&environment, Qt::Window);
        panel.setFitsContent(true);
        panel.setContent(new MenuBarView(&panel));
        panel.show();
        settle();
        if (!panelOpen) {
            panel.hide();
            settle();
        }

        std::vector<double> times;
        for (auto _ : state) {
            listed.prepend(makeEvent(next++));
            listed.removeLast();
            const QString id = *listed.first().id;
            QElapsedTimer timer;
            timer.start();
            app.setEvents(listed);
            if (panelOpen) {
                while (!isShown(&panel, id)) {
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents();
                }
            }
            // What follows: layout, painting, and the deletion of the row that went.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            state.SetIterationTime(seconds);
            times.push_back(seconds * 1e6);
        }
        if (!panelOpen) {
            // Opening the panel brings it up to date.
            panel.show();
            settle();
            if (!isShown(&panel, *listed.first().id))
                state.SkipWithError("the panel did not show the newest event when opened");
        }
        if (!times.empty()) {
            state.counters["median_us"] = bench::percentile(times, 0.5);
            state.counters["p90_us"] = bench::percentile(times, 0.9);
        }
    }
    foundation::UserDefaults::setStandardDirectory(QString());
}

void BM_NewEventPanelOpen(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_NewEventPanelOpen)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NewEventPanelClosed(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_NewEventPanelClosed)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runInWidgetApplication(argc, argv);
}
