#include "firebase/auth/Auth.h"
#include "firebase/auth/UserStore.h"
#include "foundation/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/FakeAccountService.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using firebase::FirebaseOptions;
using firebase::auth::Auth;
using firebase::auth::UserStore;
using testsupport::await;
using testsupport::FakeAccountService;
using testsupport::LocalHttpServer;

namespace {

// Before anything reaches for the session bus: a bus that is not there, so no secret store
// answers; and private home and configuration folders, to look for anything written in the
// clear.
QTemporaryDir& privateHome()
{
    static QTemporaryDir dir;
    return dir;
}
const bool kIsolated = [] {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/marlune-no-bus");
    qputenv("HOME", privateHome().path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (privateHome().path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (privateHome().path() + "/data").toUtf8());
    return true;
}();

// Whether any file under the private home holds `secret`.
bool writtenInTheClear(const QByteArray& secret)
{
    QDirIterator files(privateHome().path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            return true;
    }
    return false;
}

class WithoutSecretStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kIsolated);
        ASSERT_TRUE(m_service.start());
        foundation::UserDefaults::setStandardDirectory(privateHome().path() + "/defaults");
        m_options.apiKey = "test-key";
        m_options.projectId = "no-secret-store";
    }

    LocalHttpServer m_server;
    FakeAccountService m_service{m_server};
    FirebaseOptions m_options;
};

} // namespace

TEST_F(WithoutSecretStore, NothingIsSavedAndNothingWrittenInTheClear)
{
    EXPECT_FALSE(await(UserStore::save("no-secret-store:test-key", "someone", "refresh-secret-value")));
    EXPECT_FALSE(UserStore::savedUid("no-secret-store:test-key"));
    EXPECT_FALSE(writtenInTheClear("refresh-secret-value"));
}

TEST_F(WithoutSecretStore, TheUserLivesForTheSessionOnly)
{
    Auth auth(m_options);
    await(auth.restore());
    firebase::auth::User* user = await(auth.signInAnonymously());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(auth.currentUser(), user);
    EXPECT_FALSE(await(user->getIDToken(true)).isEmpty());

    // Wait for the save to be refused: the identifier never appears, and a restarted Auth
    // finds nobody.
    EXPECT_FALSE(await(UserStore::save("probe:key", "probe", "probe-token")));
    EXPECT_FALSE(UserStore::savedUid("no-secret-store:test-key"));
    Auth restarted(m_options);
    await(restarted.restore());
    EXPECT_EQ(restarted.currentUser(), nullptr);
    EXPECT_FALSE(writtenInTheClear("refresh-anon-"));
}

// The refused save is told, in the account layer's category, and neither that nor anything
// else logged on the way holds the user's tokens.
TEST_F(WithoutSecretStore, TheRefusalIsLoggedWithoutTheTokens)
{
    testsupport::LogCapture log;
    Auth auth(m_options);
    await(auth.restore());
    firebase::auth::User* user = await(auth.signInAnonymously());
    ASSERT_NE(user, nullptr);
    const QString idToken = await(user->getIDToken(true));
    ASSERT_FALSE(idToken.isEmpty());
    EXPECT_FALSE(await(UserStore::save("probe:key", "probe", "probe-refresh-secret")));

    EXPECT_FALSE(log.texts("marlune.auth", QtWarningMsg).isEmpty()) << "the refusal is told";
    EXPECT_FALSE(log.anyHolds(idToken));
    EXPECT_FALSE(log.anyHolds("refresh-" + user->uid())); // the fake service's refresh tokens
    EXPECT_FALSE(log.anyHolds("probe-refresh-secret"));
}
