/*
 * Checks AuthService::ensureSignedIn against a local server that scripts the account service. When
 * nobody is signed in, it signs in anonymously. An existing user is returned without any request,
 * and a user saved by an earlier run counts as signed in. A failed sign-up comes back as the same
 * AuthError, and a missing default app gives NotConfigured before anything is sent. Each test gets
 * its own temporary user-defaults folder, and TearDown signs out before that folder is unset.
 */
#include "services/AuthService.h"

#include "firebase/app/App.h"
#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"
#include "firebase/auth/UserStore.h"
#include "foundation/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/FakeAccountService.h"
#include "support/LocalHttpServer.h"
#include "support/SignedInEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using firebase::auth::Auth;
using firebase::auth::AuthError;
using testsupport::await;
using testsupport::awaitError;
using testsupport::FakeAccountService;
using testsupport::LocalHttpServer;

namespace {

// The default app of a project of its own, its account service scripted on a local server.
class EnsureSignedIn : public ::testing::Test {
protected:
    // The defaults folder is redirected before the environment starts, so every user-defaults
    // write from here on lands in the temporary directory.
    void SetUp() override
    {
        foundation::UserDefaults::setStandardDirectory(m_defaults.path());
        ASSERT_TRUE(m_account.start());
    }
    void TearDown() override
    {
        // Signing out touches the user defaults: before they go back to their real folder.
        if (Auth* auth = Auth::auth())
            auth->signOut();
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    QTemporaryDir m_defaults;
    testsupport::SignedInEnvironment m_account;
    // These references point into m_account, so they must stay declared after it: members are
    // initialized in declaration order.
    LocalHttpServer& m_server = m_account.server();
    FakeAccountService& m_service = m_account.accounts();
    const firebase::FirebaseOptions& m_options = m_account.options();
    AuthService m_authService;
};

} // namespace

TEST_F(EnsureSignedIn, SignsInAnonymouslyWhenNobodyIsSignedIn)
{
    const QString uid = await(m_authService.ensureSignedIn());
    EXPECT_EQ(uid, "anon-1");
    EXPECT_EQ(Auth::auth()->currentUser()->uid(), uid);
    // Exactly one signUp request, so the anonymous sign-in is made once and not retried.
    EXPECT_EQ(m_service.requestCount("signUp"), 1);
}

TEST_F(EnsureSignedIn, ReturnsTheSignedInUserWithoutAskingTheService)
{
    await(Auth::auth()->signInWithCustomToken(FakeAccountService::customToken("phone-user")));
    // Counted after the custom-token sign-in, so only requests made by ensureSignedIn could change
    // the number.
    const int requests = m_server.requests().size();
    EXPECT_EQ(await(m_authService.ensureSignedIn()), "phone-user");
    EXPECT_EQ(m_server.requests().size(), requests);
}

TEST_F(EnsureSignedIn, AFailingSignInPassesThroughUnchanged)
{
    // Only the next signUp fails, with a 400 whose message the error's description is expected to
    // carry unchanged.
    m_service.failNext("signUp", 400, R"({"error":{"code":400,"message":"OPERATION_NOT_ALLOWED"}})");
    const auto error = awaitError<AuthError>(m_authService.ensureSignedIn());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              "This way of signing in is not enabled for the project (OPERATION_NOT_ALLOWED).");
    EXPECT_EQ(Auth::auth()->currentUser(), nullptr);
}

TEST_F(EnsureSignedIn, FailsWithoutADefaultApp)
{
    // With no default app, the expected NotConfigured error and an empty request list show the
    // check happens before any network traffic.
    firebase::App::deleteDefaultApp();
    const auto error = awaitError<AuthError>(m_authService.ensureSignedIn());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), firebase::auth::AuthErrorCode::NotConfigured);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// Needs the secret store (the keyring of scripts/test.sh): the user saved by an earlier run
// is the signed-in user, once read back.
TEST_F(EnsureSignedIn, AUserSavedByAnEarlierRunCountsAsSignedIn)
{
    // The store key is built from the same options the environment uses, as projectId, a colon,
    // then apiKey, so ensureSignedIn finds the saved user under it.
    const QString appKey = *m_options.projectId + ':' + m_options.apiKey;
    ASSERT_TRUE(await(firebase::auth::UserStore::save(appKey, "saved-user", "refresh-saved")))
        << "is a secret store running?";
    EXPECT_EQ(await(m_authService.ensureSignedIn()), "saved-user");
    EXPECT_EQ(m_service.requestCount("signUp"), 0);
}
