/*
 * Checks how UpdateService reports reach AppState and how the service drives its updater
 * controller. Handler calls and state-change callbacks do not write the state at once. The tests
 * show the writes happen in tasks posted to the main thread, so each step runs runMainThreadTasks
 * or waits in the event loop before reading isUpdateAvailable and availableUpdateVersion. Later
 * cases use UpdateFeedEnvironment to serve a local feed and count feed requests. They cover how
 * the controller is built, background checks against feed documents, and the single check that
 * initialize runs.
 */
#include "platform/update/UpdateFeedEnvironment.h"

#include "state/AppState.h"
#include "services/UpdateService.h"

#include "support/SignedInEnvironment.h"

#include "update/StandardUpdaterController.h"
#include "update/UpdaterError.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using testsupport::UpdateFeedEnvironment;
using update::AppcastItem;

namespace {

// Only the display version varies between the releases these tests report.
AppcastItem release(const QString& displayVersion)
{
    return AppcastItem{QStringLiteral("Release"), QStringLiteral("200"), displayVersion, QUrl()};
}

// Any error will do here; no expectation depends on its content.
foundation::Error someError()
{
    return update::UpdaterError::make(update::UpdaterError::NetworkFailure, QStringLiteral("offline"));
}

// Runs the tasks that update callbacks leave for the main thread.
void runMainThreadTasks()
{
    // sendPostedEvents delivers posted events without waiting, so tasks posted before this call
    // have run when it returns.
    QCoreApplication::sendPostedEvents();
}

// Counts the queued calls that reach the application object, where update tasks run.
class MetaCallCounter : public QObject {
public:
    // Installing in the constructor and removing in the destructor limits counting to the
    // counter's lifetime.
    MetaCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~MetaCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Counts MetaCall events, the form in which queued invocations arrive, aimed at the
    // application object. It returns false so each event is still delivered.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
    int count = 0;
};

class UpdateStateTest : public testing::Test {
protected:
    // Each test gets its own feed environment, so feed settings and request counts start fresh.
    UpdateFeedEnvironment env;
};

// ---- The update state ------------------------------------------------------------------------

enum class Report { Found11, Found12, NotFound, Downloaded, Aborted };

struct StateCase {
    const char* name;
    QList<Report> reports;
    bool expectedAvailable;
    std::optional<QString> expectedVersion;
};

// Lets gtest print a case by its name.
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

void send(UpdateService& service, Report report)
{
    switch (report) {
    case Report::Found11: service.handleUpdateFound(release(QStringLiteral("1.1"))); break;
    case Report::Found12: service.handleUpdateFound(release(QStringLiteral("1.2"))); break;
    case Report::NotFound: service.handleNoUpdateFound(someError()); break;
    case Report::Downloaded: service.handleUpdateDownloaded(release(QStringLiteral("1.1"))); break;
    case Report::Aborted: service.handleUpdateAborted(someError()); break;
    }
}

class UpdateStateTable : public testing::WithParamInterface<StateCase>, public UpdateStateTest {};

TEST_P(UpdateStateTable, MirrorsTheUpdatersReports)
{
    AppState state;
    ASSERT_NE(state.updateService(), nullptr);
    // The posted task of each report runs before the next report is sent, so the reports are
    // applied in order.
    for (Report report : GetParam().reports) {
        send(*state.updateService(), report);
        runMainThreadTasks();
    }
    EXPECT_EQ(state.isUpdateAvailable(), GetParam().expectedAvailable);
    EXPECT_EQ(state.availableUpdateVersion(), GetParam().expectedVersion);
}

// Worked rules from the rows. A found report sets the flag and the version, and a later one
// replaces the version. An aborted report keeps whatever was there, so on its own it leaves
// nothing. A downloaded or not-found report clears both.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateStateTable,
    testing::Values(StateCase{"NothingReported", {}, false, std::nullopt},
                    StateCase{"Found", {Report::Found11}, true, QStringLiteral("1.1")},
                    StateCase{"FoundThenAborted", {Report::Found11, Report::Aborted}, true, QStringLiteral("1.1")},
                    StateCase{"FoundThenDownloaded", {Report::Found11, Report::Downloaded}, false, std::nullopt},
                    StateCase{"FoundThenNotFound", {Report::Found11, Report::NotFound}, false, std::nullopt},
                    StateCase{"AbortedAlone", {Report::Aborted}, false, std::nullopt},
                    StateCase{"FoundTwice", {Report::Found11, Report::Found12}, true, QStringLiteral("1.2")},
                    StateCase{"NotFoundThenFound", {Report::NotFound, Report::Found12}, true, QStringLiteral("1.2")}),
    [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

TEST_F(UpdateStateTest, TwoFoundUpdatesNotifyTheFlagOnce)
{
    AppState state;
    QSignalSpy available(&state, &AppState::isUpdateAvailableChanged);
    QSignalSpy version(&state, &AppState::availableUpdateVersionChanged);
    state.updateService()->handleUpdateFound(release(QStringLiteral("1.1")));
    // The version changes twice, but the flag goes from false to true only once.
    state.updateService()->handleUpdateFound(release(QStringLiteral("1.2")));
    runMainThreadTasks();
    EXPECT_EQ(available.size(), 1);
    EXPECT_EQ(version.size(), 2);
    EXPECT_EQ(state.availableUpdateVersion(), QStringLiteral("1.2"));

    // The same report again changes nothing and tells nobody.
    state.updateService()->handleUpdateFound(release(QStringLiteral("1.2")));
    runMainThreadTasks();
    EXPECT_EQ(available.size(), 1);
    EXPECT_EQ(version.size(), 2);
}

TEST_F(UpdateStateTest, AReportFromAnotherThreadIsAppliedOnTheMainThreadLater)
{
    AppState state;
    QThread* writerThread = nullptr;
    // DirectConnection runs the lambda on the thread that emits the change, so writerThread
    // records which thread wrote the state.
    QObject::connect(
        &state, &AppState::isUpdateAvailableChanged, &state, [&] { writerThread = QThread::currentThread(); },
        Qt::DirectConnection);
    std::thread reporter([service = state.updateService()] { service->handleUpdateFound(release("1.1")); });
    reporter.join();
    // The callback has returned; nothing is written until the main thread runs the task.
    EXPECT_FALSE(state.isUpdateAvailable());
    EXPECT_FALSE(state.availableUpdateVersion().has_value());

    // qWaitFor spins the event loop, which runs the posted task.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isUpdateAvailable(); }, 5000));
    EXPECT_EQ(state.availableUpdateVersion(), QStringLiteral("1.1"));
    EXPECT_EQ(writerThread, QCoreApplication::instance()->thread());
}

TEST_F(UpdateStateTest, AReportAfterTheStateObjectIsGoneChangesNothing)
{
    auto state = std::make_unique<AppState>();
    // The callback is copied out before the state goes, so it can still be called afterwards.
    const UpdateService::StateChangeHandler callback = state->updateService()->onStateChange();

    // A report whose task is still queued when the state object goes.
    std::thread([&] { state->updateService()->handleUpdateFound(release("1.1")); }).join();
    // The state is destroyed while the report's task is still queued; running the queue afterwards
    // must complete with the state gone.
    state.reset();
    runMainThreadTasks();

    // A report that arrives afterwards, from another thread and from the main thread, leaves
    // no task behind.
    MetaCallCounter tasks;
    std::thread([&] { callback(true, QStringLiteral("1.2")); }).join();
    callback(false, std::nullopt);
    runMainThreadTasks();
    // A count of zero means neither call posted a task to the application object.
    EXPECT_EQ(tasks.count, 0);
}

// ---- The service and its controller ----------------------------------------------------------

TEST_F(UpdateStateTest, ConstructionMakesAndStartsTheControllerOnce)
{
    // The local feed is set up before AppState is made, because construction makes and starts the
    // controller.
    env.useLocalFeed();
    AppState state;
    UpdateService* service = state.updateService();
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(state.isUpdateAvailable());
    EXPECT_FALSE(state.availableUpdateVersion().has_value());

    // Made during construction, before any check asked for it, and already running.
    const auto controllers = service->findChildren<update::StandardUpdaterController*>();
    ASSERT_EQ(controllers.size(), 1);
    EXPECT_TRUE(controllers.first()->updater().isStarted());
    EXPECT_TRUE(controllers.first()->updater().nextScheduledCheckDate().has_value());

    QSignalSpy finished(&controllers.first()->updater(), &update::Updater::sessionFinished);
    // Each check waits for its session to finish before the next starts. Six checks must cost six
    // feed requests and reuse the same controller.
    for (int i = 0; i < 3; ++i) {
        service->startBackgroundCheck();
        ASSERT_TRUE(finished.wait(10000));
        service->startUserInitiatedCheck();
        ASSERT_TRUE(finished.wait(10000));
    }
    EXPECT_EQ(env.feedRequests(), 6);
    EXPECT_EQ(service->findChildren<update::StandardUpdaterController*>(), controllers);
    EXPECT_EQ(&service->updaterController(), controllers.first());
}

TEST_F(UpdateStateTest, BackgroundChecksAgainstTheFeedDriveTheState)
{
    env.useLocalFeed();
    AppState state;
    QSignalSpy finished(&state.updateService()->updaterController().updater(), &update::Updater::sessionFinished);
    // Each check starts a background session, waits up to ten seconds for it to finish, then runs
    // the posted tasks so the state shows the result.
    auto check = [&] {
        state.updateService()->startBackgroundCheck();
        const bool ended = finished.wait(10000);
        runMainThreadTasks();
        return ended;
    };

    env.serveFeed({{QStringLiteral("101"), QStringLiteral("1.1"), QStringLiteral("https://marlune.app/releases/1.1")}});
    ASSERT_TRUE(check());
    EXPECT_TRUE(state.isUpdateAvailable());
    EXPECT_EQ(state.availableUpdateVersion(), QStringLiteral("1.1"));
    // A background check shows nothing.
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert(), nullptr);

    // A feed that cannot be read leaves the state and stores no error.
    env.serveDocument("<rss><channel>", 200);
    ASSERT_TRUE(check());
    EXPECT_TRUE(state.isUpdateAvailable());
    EXPECT_EQ(state.availableUpdateVersion(), QStringLiteral("1.1"));
    EXPECT_FALSE(state.errorMessage().has_value());

    // Once the running version is the newest, the state clears.
    env.serveFeed({{QStringLiteral("101"), QStringLiteral("1.1"), QString()}});
    // With CFBundleVersion equal to the feed item's "101", the check finds nothing newer and the
    // state clears.
    env.setInfo(QStringLiteral("CFBundleVersion"), QStringLiteral("101"));
    ASSERT_TRUE(check());
    EXPECT_FALSE(state.isUpdateAvailable());
    EXPECT_FALSE(state.availableUpdateVersion().has_value());
}

// ---- Start-up --------------------------------------------------------------------------------

TEST_F(UpdateStateTest, StartUpRunsTheBackgroundCheckOnce)
{
    // The signed-in environment is started before AppState is made and initialize runs.
    testsupport::SignedInEnvironment account;
    ASSERT_TRUE(account.start());
    env.serveFeed({{QStringLiteral("101"), QStringLiteral("1.1"), QString()}});
    env.useLocalFeed();
    AppState state;
    auto& updater = state.updateService()->updaterController().updater();
    // Construction starts the updater but checks nothing yet.
    QTest::qWait(100);
    EXPECT_EQ(env.feedRequests(), 0);

    QSignalSpy finished(&updater, &update::Updater::sessionFinished);
    // initialize must make the state ready and initialized and run exactly one background check,
    // which finds 1.1.
    QCoro::waitFor(state.initialize());
    EXPECT_TRUE(state.isReady());
    EXPECT_TRUE(state.isInitialized());
    ASSERT_TRUE(env.waitForFeedRequests(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 10000));
    runMainThreadTasks();
    EXPECT_TRUE(state.isUpdateAvailable());

    // A second start-up returns at once and checks nothing.
    QSignalSpy ready(&state, &AppState::isReadyChanged);
    // A second initialize returns a task that is already ready, makes no feed request and emits no
    // isReadyChanged.
    auto again = state.initialize();
    EXPECT_TRUE(again.isReady());
    QTest::qWait(100);
    EXPECT_EQ(env.feedRequests(), 1);
    EXPECT_EQ(ready.size(), 0);
}

TEST_F(UpdateStateTest, StartUpWithoutAFeedAddressChecksNothing)
{
    testsupport::SignedInEnvironment account;
    ASSERT_TRUE(account.start());
    // useLocalFeed is not called in this case, and initialize must then request nothing from the
    // feed.
    AppState state;
    QCoro::waitFor(state.initialize());
    EXPECT_TRUE(state.isReady());
    QTest::qWait(100);
    EXPECT_EQ(env.feedRequests(), 0);
    EXPECT_FALSE(state.isUpdateAvailable());
}

} // namespace
