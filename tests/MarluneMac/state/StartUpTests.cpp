/*
 * Drives the asynchronous start-up of the application state against local fakes and checks what it
 * does, in what order, and what it leaves behind. Each test may store a paired identifier in the
 * standard defaults, creates an AppState, and keeps its initialize task alive through start(). It
 * then polls with waitUntil and reads the fakes' counters: sign-up requests, permission requests,
 * active database listeners and update feed requests. The retry tests hand the state a
 * ManualClock, so a wait between sign-in attempts ends only when the test fires it or the network
 * is reported back.
 */
#include "state/AppState.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"
#include "foundation/NetworkReachability.h"
#include "foundation/URLSession.h"
#include "platform/update/UpdateFeedEnvironment.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/PrivateNotificationServer.h"
#include "support/SignedInEnvironment.h"

#include "notifications/UserNotificationCenter.h"

#include <QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using firebase::firestore::Firestore;
using firebase::firestore::MemoryBackend;
using testsupport::waitUntil;

namespace {

// Everything start-up talks to, on this machine: a scripted account service, a notification
// server on a private bus, an in-memory database and an update feed on 127.0.0.1.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(account.start());
        ASSERT_TRUE(notifications.start());
        feed.serveFeed({});
        feed.useLocalFeed();
        backend = std::make_shared<MemoryBackend>();
        // Configured before any AppState exists, so every listener start-up opens lands on this
        // in-memory backend; a missing project identifier falls back to an empty QString.
        Firestore::configure(account.options().projectId.value_or(QString()), backend);
    }
    void TearDown() override
    {
        // These overrides are process-wide, so each one is undone here or the next test would
        // inherit it.
        foundation::URLSession::setTimeoutOverrideForTesting(std::nullopt);
        Firestore::reset();
        notifications::UserNotificationCenter::resetCurrent();
    }

    // The users whose webhooks are listened to, collection by collection.
    QStringList listenedUsers(const QString& collection) const
    {
        QStringList users;
        // Appends every filter value of every active listener on the collection, so a size of 1
        // means one user filter is registered; the dereference expects each filter value to be a
        // string.
        for (const auto& listener : backend->activeListeners())
            if (listener.query.collection == collection)
                for (const auto& filter : listener.query.filters)
                    users.append(*filter.value.asString());
        return users;
    }

    // The task is stored so the coroutine outlives this call; finished() stays false until start()
    // has run and the task has completed.
    void start(AppState& state) { pending = std::make_unique<QCoro::Task<void>>(state.initialize()); }
    bool finished() const { return pending && pending->isReady(); }

    testsupport::UpdateFeedEnvironment feed; // also the user defaults and the info dictionary
    testsupport::SignedInEnvironment account;
    testsupport::PrivateNotificationServer notifications;
    std::shared_ptr<MemoryBackend> backend;
    std::unique_ptr<QCoro::Task<void>> pending;
    testsupport::ManualClock clock; // what the waits between sign-in attempts run on
};

TEST_F(StartUp, SignsInAsksPermissionThenListensChecksAndIsReady)
{
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, "user-1");
    // Holding the capability reply suspends start-up at the permission request, so the test can
    // check what must not happen before the answer.
    notifications.server().setHoldsCapabilityReplies(true);
    AppState state;
    start(state);

    // Signed in, the permission asked, and nothing more while the answer is awaited.
    ASSERT_TRUE(waitUntil([&] { return notifications.server().capabilityRequests() == 1; }));
    EXPECT_EQ(account.accounts().requestCount("signUp"), 1);
    // Gives listeners or a feed request time to appear if start-up wrongly went on without the
    // answer.
    QTest::qWait(50);
    EXPECT_TRUE(backend->activeListeners().empty());
    EXPECT_EQ(feed.feedRequests(), 0);
    EXPECT_FALSE(state.isReady());
    // Start-up counts as initialized once suspended on the permission, but is not ready until the
    // answer arrives.
    EXPECT_TRUE(state.isInitialized());

    notifications.server().releaseHeldReplies();
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    EXPECT_TRUE(finished());
    ASSERT_TRUE(waitUntil([&] { return listenedUsers("webhookAccess").size() == 1; }));
    EXPECT_EQ(listenedUsers("webhooks"), QStringList{"user-1"});
    EXPECT_EQ(listenedUsers("webhookAccess"), QStringList{"user-1"});
    EXPECT_TRUE(feed.waitForFeedRequests(1));
    EXPECT_FALSE(state.errorMessage().has_value());
}

// Nothing is stored under the paired key. A stored empty string, by contrast, counts as paired, as
// the last test shows.
TEST_F(StartUp, UnpairedStillAsksPermissionAndChecksButListensToNothing)
{
    AppState state;
    start(state);
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    EXPECT_EQ(notifications.server().capabilityRequests(), 1);
    EXPECT_TRUE(feed.waitForFeedRequests(1));
    QTest::qWait(50);
    EXPECT_TRUE(backend->activeListeners().empty());
}

// The account service refused: start-up ends there, reported once, and is not tried again.
TEST_F(StartUp, ARefusedSignInIsReportedOnceAndNotRetried)
{
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, "user-1");
    // Makes the next sign-up answer 400 with this body, which start-up treats as a refusal rather
    // than a passing failure.
    account.accounts().failNext("signUp", 400, R"({"error":{"code":400,"message":"OPERATION_NOT_ALLOWED"}})");
    AppState state(nullptr, clock);
    start(state);
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    ASSERT_TRUE(state.errorMessage().has_value());
    EXPECT_TRUE(state.errorMessage()->contains("OPERATION_NOT_ALLOWED"));
    EXPECT_TRUE(state.isInitialized());
    EXPECT_TRUE(waitUntil([&] { return finished(); }));

    // A second start-up after the first has ended returns an already finished task.
    auto again = state.initialize();
    EXPECT_TRUE(again.isReady()) << "a later start-up returns at once";
    // No timer is due on the clock, so no retry is scheduled; advancing an hour then confirms that
    // no further request is made.
    EXPECT_FALSE(clock.nextDue()) << "a retry waits";
    clock.advance(std::chrono::hours(1));
    QTest::qWait(100);
    EXPECT_EQ(account.accounts().requestCount("signUp"), 1);
    EXPECT_EQ(notifications.server().capabilityRequests(), 0);
    EXPECT_TRUE(backend->activeListeners().empty());
    EXPECT_EQ(feed.feedRequests(), 0);
}

// One kind of failure for the first sign-in; a status of 0 makes the fake give no answer, and
// error is a substring expected in errorMessage.
struct PassingFailure {
    const char* name;
    int status; // 0: no answer
    QByteArray body;
    QString error; // part of errorMessage
};
// Lets gtest print the parameter by its name in failure messages.
void PrintTo(const PassingFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class StartUpAfterAPassingFailure : public StartUp, public ::testing::WithParamInterface<PassingFailure> {};

// No network yet, or a service failing for a moment: the failure is reported, start-up is ready,
// and the sign-in is tried again until it succeeds; then start-up goes on as usual.
TEST_P(StartUpAfterAPassingFailure, TheSignInIsTriedAgainAndTheListenersStart)
{
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, "user-1");
    // Shortens the request timeout so the no-answer case fails quickly, and the message then
    // contains "timed out".
    foundation::URLSession::setTimeoutOverrideForTesting(200);
    account.accounts().failNext("signUp", GetParam().status, GetParam().body);
    AppState state(nullptr, clock);
    start(state);
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    ASSERT_TRUE(state.errorMessage().has_value());
    EXPECT_TRUE(state.errorMessage()->contains(GetParam().error)) << qPrintable(*state.errorMessage());
    // Fires the pending wait if it is due within a second, which starts the second sign-in
    // attempt; the counts below expect exactly two sign-up requests.
    EXPECT_TRUE(clock.fireTimerDueIn(std::chrono::milliseconds(1000))) << "the first wait";

    ASSERT_TRUE(waitUntil([&] { return listenedUsers("webhookAccess").size() == 1; }));
    EXPECT_EQ(listenedUsers("webhooks"), QStringList{"user-1"});
    EXPECT_EQ(account.accounts().requestCount("signUp"), 2);
    EXPECT_EQ(notifications.server().capabilityRequests(), 1);
    EXPECT_TRUE(feed.waitForFeedRequests(1));
    EXPECT_TRUE(finished());
    EXPECT_TRUE(state.errorMessage()->contains(GetParam().error)) << "nothing clears the error";
}

// Each failure becomes its own test, with the name field as the suffix.
INSTANTIATE_TEST_SUITE_P(
    Failures, StartUpAfterAPassingFailure,
    ::testing::Values(PassingFailure{"NoAnswer", 0, "", "timed out"},
                      PassingFailure{"ServiceUnavailable", 503, "<html>Service Unavailable</html>", "503"},
                      PassingFailure{"InternalError", 500, R"({"error":{"code":500,"message":"INTERNAL_ERROR"}})",
                                     "INTERNAL_ERROR"}),
    [](const ::testing::TestParamInfo<PassingFailure>& info) { return std::string(info.param.name); });

// The wait before the next try ends when the desktop reports the network back.
TEST_F(StartUp, TheSignInIsTriedAgainAtOnceWhenTheNetworkComesBack)
{
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, "user-1");
    foundation::URLSession::setTimeoutOverrideForTesting(200);
    account.accounts().failNext("signUp", 0, "");
    // Reporting the network unreachable before start-up makes the wait after the failed attempt
    // depend on reachability.
    foundation::NetworkReachability::shared().report(false);
    AppState state(nullptr, clock); // which stands still: only the network ends the wait
    start(state);
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    testsupport::drainEvents();
    EXPECT_EQ(account.accounts().requestCount("signUp"), 1);
    EXPECT_TRUE(backend->activeListeners().empty());

    // Reporting the network back ends the wait without any clock advance, so the second sign-in
    // starts at once.
    foundation::NetworkReachability::shared().report(true);
    ASSERT_TRUE(waitUntil([&] { return listenedUsers("webhookAccess").size() == 1; }));
    EXPECT_EQ(account.accounts().requestCount("signUp"), 2);
}

TEST_F(StartUp, ASecondCallWhileTheFirstWaitsReturnsAtOnce)
{
    notifications.server().setHoldsCapabilityReplies(true);
    AppState state;
    start(state);
    ASSERT_TRUE(waitUntil([&] { return notifications.server().capabilityRequests() == 1; }));
    QSignalSpy ready(&state, &AppState::isReadyChanged);
    // A call made while the first is suspended returns a finished task, emits no readiness change,
    // and adds no sign-in or permission request.
    auto second = state.initialize();
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(ready.count(), 0);
    notifications.server().releaseHeldReplies();
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    EXPECT_EQ(account.accounts().requestCount("signUp"), 1);
    EXPECT_EQ(notifications.server().capabilityRequests(), 1);
}

TEST_F(StartUp, APairingMadeWhileThePermissionIsAwaitedDecidesTheListeners)
{
    notifications.server().setHoldsCapabilityReplies(true);
    AppState state;
    start(state);
    ASSERT_TRUE(waitUntil([&] { return notifications.server().capabilityRequests() == 1; }));

    // What a pairing leaves behind, done while start-up is suspended.
    state.setPairedUserId(QString("paired-meanwhile"));
    // Pairing and starting the listeners by hand here mimics a pairing that completes while
    // start-up is suspended.
    state.setIsPaired(true);
    state.startListeningToWebhooks("paired-meanwhile");
    state.startListeningToSharedWebhooks("paired-meanwhile");
    // The webhooks task started by that pairing. Start-up must replace and cancel it, leaving
    // exactly one webhooks listener for the newly paired identifier.
    const auto tasksBefore = state.webhooksTask();

    notifications.server().releaseHeldReplies();
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    EXPECT_NE(state.webhooksTask(), tasksBefore) << "start-up started the listeners again";
    EXPECT_TRUE(tasksBefore->isCancelled());
    ASSERT_TRUE(waitUntil([&] { return listenedUsers("webhooks").size() == 1; }));
    EXPECT_EQ(listenedUsers("webhooks"), QStringList{"paired-meanwhile"});
}

TEST_F(StartUp, AnEmptyStoredIdentifierStartsListenersForIt)
{
    // An empty identifier stored under the key still makes the state paired, and the listeners
    // then filter on the empty string.
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, "");
    AppState state;
    EXPECT_TRUE(state.isPaired());
    start(state);
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    ASSERT_TRUE(waitUntil([&] { return listenedUsers("webhookAccess").size() == 1; }));
    EXPECT_EQ(listenedUsers("webhooks"), QStringList{""});
    EXPECT_EQ(listenedUsers("webhookAccess"), QStringList{""});
}

} // namespace
