#include "firebase/auth/Auth.h"
#include "firebase/auth/UserStore.h"
#include "foundation/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/FakeAccountService.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/PrivateSecretStore.h"
#include "support/PrivateSessionBus.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using firebase::auth::Auth;
using firebase::auth::UserStore;
using testsupport::await;
using testsupport::waitUntil;

namespace {

const QString kAppKey = QStringLiteral("secret-store-away:test-key");
const QString kSavedUser = QStringLiteral("saved-user");

// How often the account layer has said that the secret store could not be read.
std::atomic<int> unreadableReports{0};
QtMessageHandler previousHandler = nullptr;
void countUnreadableReports(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("could not be read from the secret store")))
        ++unreadableReports;
    previousHandler(type, context, message);
}

// A user saved by an earlier run (identifier in the user defaults, refresh token in the secret
// store), and a secret store that is not up when this run starts. The store lives on a bus of
// the test's own, which this process takes as its session bus before it asks any store.
class SecretStoreAwayAtStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.start());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        ASSERT_TRUE(m_service.start());
        foundation::UserDefaults::setStandardDirectory(m_defaults.path());
        m_store = std::make_unique<testsupport::PrivateSecretStore>(m_bus.address());
        ASSERT_TRUE(m_store->start());
        ASSERT_TRUE(m_store->storeText(QStringLiteral("firebase_auth"), kAppKey, QStringLiteral("refresh-saved")));
        ASSERT_TRUE(m_store->stop());
        // Where the account layer keeps the saved user's identifier.
        foundation::UserDefaults::standard().setString(QStringLiteral("firebase_auth/") + kAppKey + "/uid", kSavedUser);
        m_options.apiKey = QStringLiteral("test-key");
        m_options.projectId = QStringLiteral("secret-store-away");
        previousHandler = qInstallMessageHandler(countUnreadableReports);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    static std::optional<QString> savedUid() { return UserStore::savedUid(kAppKey); }
    // Moves the clock past every wait of the restore until it has finished.
    void finishRestore(Auth& auth)
    {
        QSignalSpy restored(&auth, &Auth::restoreFinished);
        while (waitUntil([&] { return restored.count() > 0 || m_clock.nextDue(); }, 10000) && restored.count() == 0)
            m_clock.advance(*m_clock.nextDue());
        ASSERT_EQ(restored.count(), 1);
    }

    testsupport::PrivateSessionBus m_bus;
    QTemporaryDir m_defaults;
    testsupport::LocalHttpServer m_server;
    testsupport::FakeAccountService m_service{m_server};
    std::unique_ptr<testsupport::PrivateSecretStore> m_store;
    firebase::FirebaseOptions m_options;
    testsupport::ManualClock m_clock; // what the waits for the store run on
};

} // namespace

TEST_F(SecretStoreAwayAtStart, TheSavedUserIsSignedInOnceTheStoreIsBack)
{
    Auth auth(m_options, nullptr, m_clock);
    QSignalSpy restored(&auth, &Auth::restoreFinished);

    // Asked, and asked again after the first wait: the run waits for the store instead of going
    // on without the user.
    EXPECT_TRUE(m_clock.fireTimerDueIn(std::chrono::milliseconds(1000)));
    ASSERT_TRUE(waitUntil([] { return unreadableReports >= 2; }, 10000));
    EXPECT_EQ(restored.count(), 0);
    EXPECT_EQ(auth.currentUser(), nullptr);
    EXPECT_EQ(savedUid(), kSavedUser);

    ASSERT_TRUE(m_store->start());
    EXPECT_TRUE(m_clock.fireTimerDueIn(std::chrono::milliseconds(2000)));
    ASSERT_TRUE(waitUntil([&] { return restored.count() == 1; }, 20000));
    ASSERT_NE(auth.currentUser(), nullptr);
    EXPECT_EQ(auth.currentUser()->uid(), kSavedUser);
    EXPECT_EQ(savedUid(), kSavedUser);
    EXPECT_EQ(m_service.requestCount("signUp"), 0);
}

// Past the wait the run goes on without the saved user, but nothing takes its place: an
// anonymous sign-in lives for this run only, a sign-in the store refuses leaves the saved
// identifier as it was, and the next run restores the saved user.
TEST_F(SecretStoreAwayAtStart, AStoreThatStaysAwayLosesNothing)
{
    {
        const foundation::Clock::TimePoint start = m_clock.now();
        Auth auth(m_options, nullptr, m_clock);
        finishRestore(auth);
        // It gave up after three minutes of waits of up to 30 s.
        EXPECT_GE(m_clock.now() - start, std::chrono::minutes(3));
        EXPECT_LT(m_clock.now() - start, std::chrono::minutes(3) + std::chrono::seconds(30));
        EXPECT_EQ(auth.currentUser(), nullptr);
        EXPECT_GE(unreadableReports, 2);

        firebase::auth::User* anonymous = await(auth.signInAnonymously());
        ASSERT_NE(anonymous, nullptr);
        EXPECT_NE(anonymous->uid(), kSavedUser);
        testsupport::drainEvents();
        EXPECT_EQ(savedUid(), kSavedUser) << "an anonymous account replaced the saved user";

        await(auth.signInWithCustomToken(testsupport::FakeAccountService::customToken("paired-again")));
        // Its save goes to a store that is not there and fails (the store's jobs run in order,
        // so once this probe has failed, so has that save); the identifier stays.
        EXPECT_FALSE(await(UserStore::save(QStringLiteral("probe:key"), "probe", "probe-token")));
        EXPECT_EQ(savedUid(), kSavedUser) << "the identifier went before its replacement was stored";
    }

    ASSERT_TRUE(m_store->start());
    Auth nextRun(m_options);
    await(nextRun.restore());
    ASSERT_NE(nextRun.currentUser(), nullptr);
    EXPECT_EQ(nextRun.currentUser()->uid(), kSavedUser);
}
