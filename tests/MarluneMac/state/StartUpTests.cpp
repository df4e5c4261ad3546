#include "state/AppState.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"
#include "platform/update/UpdateFeedEnvironment.h"
#include "support/EventLoop.h"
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
        Firestore::configure(account.options().projectId.value_or(QString()), backend);
    }
    void TearDown() override
    {
        Firestore::reset();
        notifications::UserNotificationCenter::resetCurrent();
    }

    // The users whose webhooks are listened to, collection by collection.
    QStringList listenedUsers(const QString& collection) const
    {
        QStringList users;
        for (const auto& listener : backend->activeListeners())
            if (listener.query.collection == collection)
                for (const auto& filter : listener.query.filters)
                    users.append(*filter.value.asString());
        return users;
    }

    void start(AppState& state) { pending = std::make_unique<QCoro::Task<void>>(state.initialize()); }
    bool finished() const { return pending && pending->isReady(); }

    testsupport::UpdateFeedEnvironment feed; // also the user defaults and the info dictionary
    testsupport::SignedInEnvironment account;
    testsupport::PrivateNotificationServer notifications;
    std::shared_ptr<MemoryBackend> backend;
    std::unique_ptr<QCoro::Task<void>> pending;
};

TEST_F(StartUp, SignsInAsksPermissionThenListensChecksAndIsReady)
{
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, "user-1");
    notifications.server().setHoldsCapabilityReplies(true);
    AppState state;
    start(state);

    // Signed in, the permission asked, and nothing more while the answer is awaited.
    ASSERT_TRUE(waitUntil([&] { return notifications.server().capabilityRequests() == 1; }));
    EXPECT_EQ(account.accounts().requestCount("signUp"), 1);
    QTest::qWait(50);
    EXPECT_TRUE(backend->activeListeners().empty());
    EXPECT_EQ(feed.feedRequests(), 0);
    EXPECT_FALSE(state.isReady());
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

TEST_F(StartUp, AFailedSignInIsReportedOnceAndNeverRetried)
{
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, "user-1");
    account.accounts().failNext("signUp", 400, R"({"error":{"code":400,"message":"OPERATION_NOT_ALLOWED"}})");
    AppState state;
    start(state);
    ASSERT_TRUE(waitUntil([&] { return state.isReady(); }));
    ASSERT_TRUE(state.errorMessage().has_value());
    EXPECT_TRUE(state.errorMessage()->contains("OPERATION_NOT_ALLOWED"));
    EXPECT_TRUE(state.isInitialized());

    auto again = state.initialize();
    EXPECT_TRUE(again.isReady()) << "a later start-up returns at once";
    QTest::qWait(100);
    EXPECT_EQ(account.accounts().requestCount("signUp"), 1);
    EXPECT_EQ(notifications.server().capabilityRequests(), 0);
    EXPECT_TRUE(backend->activeListeners().empty());
    EXPECT_EQ(feed.feedRequests(), 0);
}

TEST_F(StartUp, ASecondCallWhileTheFirstWaitsReturnsAtOnce)
{
    notifications.server().setHoldsCapabilityReplies(true);
    AppState state;
    start(state);
    ASSERT_TRUE(waitUntil([&] { return notifications.server().capabilityRequests() == 1; }));
    QSignalSpy ready(&state, &AppState::isReadyChanged);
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
    state.setIsPaired(true);
    state.startListeningToWebhooks("paired-meanwhile");
    state.startListeningToSharedWebhooks("paired-meanwhile");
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
