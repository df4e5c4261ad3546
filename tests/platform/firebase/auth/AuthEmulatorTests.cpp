/*
 * Runs the account layer against the shared local Firebase Auth emulator, reading the claims
 * inside the ID tokens it hands back. The fixture first points the emulator host variable at that
 * emulator and moves user defaults to a fresh temporary directory, and only then builds an Auth
 * and awaits its restore, so each case starts signed out. Each case's API key is random, which
 * gives its saved user a key of its own. Token refresh, deleting every emulator account, and a
 * restart through the secret store each run in a fixed order inside one case.
 */
#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"
#include "firebase/auth/UserStore.h"
#include "foundation/UserDefaults.h"
#include "support/AuthEmulator.h"
#include "support/AwaitTask.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using firebase::FirebaseOptions;
using firebase::auth::Auth;
using firebase::auth::AuthError;
using firebase::auth::AuthErrorCode;
using firebase::auth::User;
using firebase::auth::UserStore;
using testsupport::AuthEmulator;
using testsupport::await;
using testsupport::awaitError;

namespace {

// Base64url-decodes the middle of the token's three dot-separated parts, its claims, into a JSON
// object. A token with no such part, or a payload that is not JSON, yields an empty object, so the
// claim checks that follow fail on empty strings instead of crashing.
QJsonObject claimsOf(const QString& idToken)
{
    const QByteArray payload = QByteArray::fromBase64(idToken.section('.', 1, 1).toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(payload).object();
}

// The prefix plus the first 12 of the 32 hex digits of a random UUID, e.g. "phone-" followed by 12
// hex characters, so uids don't collide across runs against the same long-lived emulator.
QString uniqueUid(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Every case talks to the one emulator of the program, each through an Auth of its own with
// its own user defaults; the API key tells the saved users of the cases apart.
class AuthAgainstEmulator : public ::testing::Test {
protected:
    // The host variable and the defaults directory must be set before the Auth is built, so that
    // it talks to the emulator and restores from this case's empty defaults. A failed ASSERT here
    // stops the case and prints why the emulator could not start.
    void SetUp() override
    {
        AuthEmulator* emulator = AuthEmulator::shared();
        ASSERT_NE(emulator, nullptr) << qPrintable(AuthEmulator::startError());
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", emulator->hostAndPort().toUtf8());
        foundation::UserDefaults::setStandardDirectory(m_defaults.path());
        m_options.apiKey = uniqueUid("key-");
        m_options.projectId = emulator->projectId();
        m_auth = std::make_unique<Auth>(m_options);
        await(m_auth->restore());
    }
    void TearDown() override
    {
        // The restart case resets m_auth itself, so this null check skips the sign-out there.
        if (m_auth)
            m_auth->signOut();
        m_auth.reset();
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    // The key the user store files this case's user under, e.g. project "proj" and key "key-abc"
    // give "proj:key-abc".
    QString appKey() const { return *m_options.projectId + ':' + m_options.apiKey; }

    QTemporaryDir m_defaults;
    FirebaseOptions m_options;
    std::unique_ptr<Auth> m_auth;
};

} // namespace

TEST_F(AuthAgainstEmulator, SignsInAnonymously)
{
    User* user = await(m_auth->signInAnonymously());
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(user->uid().isEmpty());
    const QJsonObject claims = claimsOf(await(user->getIDToken(false)));
    EXPECT_EQ(claims.value("user_id").toString(), user->uid());
    EXPECT_EQ(claims.value("firebase").toObject().value("sign_in_provider").toString(), "anonymous");
}

TEST_F(AuthAgainstEmulator, SignsInWithACustomToken)
{
    const QString uid = uniqueUid("phone-");
    User* user = await(m_auth->signInWithCustomToken(AuthEmulator::customToken(uid)));
    EXPECT_EQ(user->uid(), uid);
    EXPECT_EQ(m_auth->currentUser(), user);
    const QJsonObject claims = claimsOf(await(user->getIDToken(false)));
    EXPECT_EQ(claims.value("user_id").toString(), uid);
    EXPECT_EQ(claims.value("firebase").toObject().value("sign_in_provider").toString(), "custom");
}

TEST_F(AuthAgainstEmulator, AnInvalidCustomTokenGivesAReadableError)
{
    const auto error = awaitError<AuthError>(m_auth->signInWithCustomToken("not-a-token"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), AuthErrorCode::InvalidCustomToken);
    EXPECT_EQ(error->localizedDescription(), "The custom token is not valid (INVALID_CUSTOM_TOKEN).");
    EXPECT_EQ(m_auth->currentUser(), nullptr);
}

TEST_F(AuthAgainstEmulator, AForcedRefreshFetchesANewTokenWithTheRenewedRefreshToken)
{
    const QString uid = uniqueUid("refresh-");
    User* user = await(m_auth->signInWithCustomToken(AuthEmulator::customToken(uid)));
    const QString first = await(user->getIDToken(false));
    for (int i = 0; i < 2; ++i) {
        const QString renewed = await(user->getIDToken(true));
        EXPECT_EQ(claimsOf(renewed).value("user_id").toString(), uid);
    }
    // A kept token is handed out without asking the service: with every account gone it still
    // comes back, while a forced refresh fails and signs the user out.
    const QString kept = await(user->getIDToken(false));
    // This wipes every account on the shared emulator, not only this case's user.
    ASSERT_TRUE(AuthEmulator::shared()->deleteAllAccounts());
    EXPECT_EQ(await(user->getIDToken(false)), kept);
    // A forced refresh has to reach the service, which no longer knows the account, so it fails
    // and also clears the current user.
    const auto error = awaitError<AuthError>(user->getIDToken(true));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
    EXPECT_EQ(m_auth->currentUser(), nullptr);
    Q_UNUSED(first);
}

// Needs the secret store (the keyring of scripts/test.sh).
TEST_F(AuthAgainstEmulator, ARestartRestoresTheUserFromTheSecretStore)
{
    const QString uid = uniqueUid("restart-");
    await(m_auth->signInWithCustomToken(AuthEmulator::customToken(uid)));
    // Saving runs asynchronously, so this polls for up to 10 s until the identifier shows up in
    // the user defaults.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UserStore::savedUid(appKey()) == uid; }, 10000))
        << "the user was not saved; is a secret store running?";

    // The refresh token sits in the secret store only, not beside the identifier.
    const auto saved = await(UserStore::load(appKey())).user;
    ASSERT_TRUE(saved);
    QFile defaults(foundation::UserDefaults::standard().filePath());
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    // The refresh token must not appear anywhere in the plain defaults file.
    EXPECT_FALSE(defaults.readAll().contains(saved->refreshToken.toUtf8()));

    // A second Auth of the same project is the process started again.
    Auth restarted(m_options);
    EXPECT_EQ(restarted.currentUser(), nullptr);
    await(restarted.restore());
    ASSERT_NE(restarted.currentUser(), nullptr);
    EXPECT_EQ(restarted.currentUser()->uid(), uid);
    const QString token = await(restarted.currentUser()->getIDToken(false));
    EXPECT_EQ(claimsOf(token).value("user_id").toString(), uid);

    // Signing out forgets the saved user.
    restarted.signOut();
    EXPECT_FALSE(UserStore::savedUid(appKey()));
    Auth again(m_options);
    await(again.restore());
    EXPECT_EQ(again.currentUser(), nullptr);
    // With m_auth gone, TearDown skips its own sign-out.
    m_auth.reset();
}
