/*
 * Checks the REST side of the account layer against a scripted fake account service served by a
 * local HTTP server. It covers how URLs are built with and without an emulator host, and how error
 * replies become AuthError codes and sentences. It also covers how token lifetimes are clamped,
 * and what Auth sends and does on sign-in, token reuse, forced or refused refresh, dropped
 * connections and timeouts. The callback-style token provider is checked across threads. The
 * server records every request, so cases can check the method, path, headers and body after the
 * fact.
 */
#include "firebase/app/App.h"
#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"
#include "firebase/auth/IdentityToolkit.h"
#include "foundation/NetworkError.h"
#include "foundation/URLSession.h"
#include "foundation/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/FakeAccountService.h"
#include "support/LocalHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using firebase::FirebaseOptions;
using firebase::auth::Auth;
using firebase::auth::AuthError;
using firebase::auth::AuthErrorCode;
using firebase::auth::IdentityToolkit;
using firebase::auth::User;
using testsupport::await;
using testsupport::awaitError;
using testsupport::FakeAccountService;
using testsupport::LocalHttpServer;

namespace {

// An Auth of a project of its own, talking to a scripted account service.
class AuthRest : public ::testing::Test {
protected:
    // The project id is a fresh UUID per case, so the app key differs each time and nothing saved
    // by an earlier case is restored. restore is awaited so every case begins signed out.
    void SetUp() override
    {
        ASSERT_TRUE(m_service.start());
        foundation::UserDefaults::setStandardDirectory(m_defaults.path());
        FirebaseOptions options;
        options.apiKey = QStringLiteral("test-key");
        options.projectId = QStringLiteral("rest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_auth = std::make_unique<Auth>(options);
        await(m_auth->restore());
    }
    void TearDown() override
    {
        if (m_auth)
            m_auth->signOut();
        m_auth.reset();
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    // Matches on a path prefix; because the recorded path includes the query string, a prefix may
    // also pin the "?key=" part.
    QList<LocalHttpServer::Request> requestsTo(const QByteArray& pathStart) const
    {
        QList<LocalHttpServer::Request> found;
        for (const auto& request : m_server.requests())
            if (request.path.startsWith(pathStart))
                found.append(request);
        return found;
    }

    QTemporaryDir m_defaults;
    LocalHttpServer m_server;
    // Holds a reference to m_server, which is declared above it and so is built before it and
    // destroyed after it.
    FakeAccountService m_service{m_server};
    std::unique_ptr<Auth> m_auth;
};

// A body that is not a JSON object gives an empty object.
QJsonObject jsonBody(const LocalHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

TEST(IdentityToolkitUrls, GoToGooglesHostsOverHttpsWithoutAnEmulator)
{
    // With no emulator named, both services are reached over https at their public hosts, and the
    // API key travels as a query parameter.
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    EXPECT_EQ(IdentityToolkit::identityToolkitUrl("signUp", "k").toString(),
              "https://identitytoolkit.googleapis.com/v1/accounts:signUp?key=k");
    EXPECT_EQ(IdentityToolkit::secureTokenUrl("k").toString(), "https://securetoken.googleapis.com/v1/token?key=k");
}

TEST(IdentityToolkitUrls, GoToTheEmulatorOverHttpWhenOneIsNamed)
{
    // An emulator host switches to http and keeps the real host name as the first path segment.
    // The variable is unset afterwards so later cases see the default hosts.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099");
    EXPECT_EQ(IdentityToolkit::identityToolkitUrl("signInWithCustomToken", "k").toString(),
              "http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1/accounts:signInWithCustomToken?key=k");
    EXPECT_EQ(IdentityToolkit::secureTokenUrl("k").toString(),
              "http://127.0.0.1:9099/securetoken.googleapis.com/v1/token?key=k");
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
}

TEST(AuthErrorText, IsASentenceBuiltFromTheServersCode)
{
    struct Case {
        int status;
        QByteArray body;
        AuthErrorCode code;
        QString description;
    };
    // Only the code before " : " is used, so detail that may carry token text is dropped. Unknown
    // codes become ServerError with the code echoed, an invalid API key is recognised by the
    // reason in "details", and a reply that is not JSON is described by its HTTP status.
    const QList<Case> cases = {
        {400, R"({"error":{"code":400,"message":"INVALID_CUSTOM_TOKEN"}})", AuthErrorCode::InvalidCustomToken,
         "The custom token is not valid (INVALID_CUSTOM_TOKEN)."},
        // The detail after the code is left out.
        {400, R"({"error":{"code":400,"message":"INVALID_CUSTOM_TOKEN : Invalid aud: eyJhbGciOi"}})",
         AuthErrorCode::InvalidCustomToken, "The custom token is not valid (INVALID_CUSTOM_TOKEN)."},
        {400, R"({"error":{"code":400,"message":"USER_DISABLED"}})", AuthErrorCode::UserDisabled,
         "This account has been disabled (USER_DISABLED)."},
        {400, R"({"error":{"code":400,"message":"SOMETHING_NEW : what"}})", AuthErrorCode::ServerError,
         "The account service reported an error (SOMETHING_NEW)."},
        {400,
         R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT",
             "details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo","reason":"API_KEY_INVALID"}]}})",
         AuthErrorCode::InvalidAPIKey, "The project's API key is not valid (API_KEY_INVALID)."},
        {503, "<html>Service Unavailable</html>", AuthErrorCode::ServerError,
         "The account service answered with HTTP status 503."},
    };
    for (const Case& c : cases) {
        const AuthError error = AuthError::fromReply(c.status, c.body);
        // The reply body is printed on failure to show which case broke.
        EXPECT_EQ(error.errorCode(), c.code) << c.body.constData();
        EXPECT_EQ(error.localizedDescription(), c.description) << c.body.constData();
    }
}

TEST_F(AuthRest, AnonymousSignInPostsToSignUpAndBecomesTheCurrentUser)
{
    EXPECT_EQ(m_auth->currentUser(), nullptr);
    User* user = await(m_auth->signInAnonymously());
    ASSERT_NE(user, nullptr);
    // The fake service names its first anonymous account "anon-1".
    EXPECT_EQ(user->uid(), "anon-1");
    EXPECT_EQ(m_auth->currentUser(), user);

    const auto requests = requestsTo("/identitytoolkit.googleapis.com/v1/accounts:signUp");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_TRUE(requests[0].path.endsWith("?key=test-key"));
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(jsonBody(requests[0]), (QJsonObject{{"returnSecureToken", true}}));
}

TEST_F(AuthRest, CustomTokenSignInTakesTheUserFromTheIdToken)
{
    User* user = await(m_auth->signInWithCustomToken(FakeAccountService::customToken("phone-user")));
    EXPECT_EQ(user->uid(), "phone-user");
    const auto requests = requestsTo("/identitytoolkit.googleapis.com/v1/accounts:signInWithCustomToken?key=test-key");
    ASSERT_EQ(requests.size(), 1);
    // The fake custom token is sent as it is, in "token", next to returnSecureToken.
    EXPECT_EQ(jsonBody(requests[0]), (QJsonObject{{"returnSecureToken", true}, {"token", "custom:phone-user"}}));
}

TEST_F(AuthRest, TheIdTokenIsKeptWhileFreshAndRenewedWhenForced)
{
    User* user = await(m_auth->signInAnonymously());
    const QString first = m_service.lastIdToken();
    EXPECT_EQ(await(user->getIDToken(false)), first);
    EXPECT_EQ(await(user->getIDToken(false)), first);
    // While the token is fresh, both reads come from the cache and no refresh request goes out.
    EXPECT_EQ(m_service.requestCount("token"), 0);

    const QString forced = await(user->getIDToken(true));
    EXPECT_NE(forced, first);
    EXPECT_EQ(forced, m_service.lastIdToken());
    const auto refreshes = requestsTo("/securetoken.googleapis.com/v1/token?key=test-key");
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    // A refresh posts a form-encoded refresh_token grant rather than JSON.
    EXPECT_EQ(refreshes[0].body, "grant_type=refresh_token&refresh_token=refresh-anon-1-1");

    // The refresh handed out a new refresh token and retired the old one: the next refresh
    // only works with the new one.
    EXPECT_NO_THROW(await(user->getIDToken(true)));
    // The second forced refresh succeeds only because the first one's new refresh token was
    // stored.
    EXPECT_EQ(m_service.requestCount("token"), 2);
}

TEST(IdentityToolkitReplies, HoldTheTokenLifetimeInASaneRange)
{
    struct Case {
        const char* name;
        QJsonValue expiresIn; // undefined: the reply has none
        qint64 seconds;
    };
    const qint64 least = IdentityToolkit::kMinimumTokenLifetimeSeconds;
    const qint64 most = IdentityToolkit::kMaximumTokenLifetimeSeconds;
    // Lifetimes are clamped into [least, most], e.g. "0" gives least and "86400" gives most.
    // Values given as JSON numbers count like numeric text, and 1e300 or -1e300 clamp instead of
    // overflowing. Text that is not a whole number fitting 64 bits, a fraction, empty text, null,
    // a boolean or a missing field all fall back to 3600.
    const QList<Case> cases = {
        {"the service's hour", "3600", 3600},
        {"half an hour", "1800", 1800},
        {"a number rather than a text", 1800, 1800},
        {"zero", "0", least},
        {"negative", "-1", least},
        {"shorter than the renewal margin", QString::number(User::kRefreshMarginSeconds - 1), least},
        {"longer than an hour", "86400", most},
        {"the largest 64-bit number", "9223372036854775807", most},
        {"beyond 64 bits", "99999999999999999999", 3600},
        {"a huge number", 1e300, most},
        {"a hugely negative number", -1e300, least},
        {"a fraction", "1800.5", 3600},
        {"letters", "abc", 3600},
        {"empty", "", 3600},
        {"null", QJsonValue::Null, 3600},
        {"a boolean", true, 3600},
        {"missing", QJsonValue::Undefined, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject signIn{{"idToken", "id"}, {"refreshToken", "refresh"}, {"localId", "uid"}};
        QJsonObject refresh{{"id_token", "id"}, {"refresh_token", "refresh"}, {"user_id", "uid"}};
        // The undefined case leaves both keys out entirely. The sign-in reply (camelCase) and the
        // refresh reply (snake_case) must be read the same way.
        if (!c.expiresIn.isUndefined()) {
            signIn.insert("expiresIn", c.expiresIn);
            refresh.insert("expires_in", c.expiresIn);
        }
        EXPECT_EQ(IdentityToolkit::signInTokens(signIn).expiresInSeconds, c.seconds);
        EXPECT_EQ(IdentityToolkit::refreshTokens(refresh).expiresInSeconds, c.seconds);
    }
}

TEST_F(AuthRest, ANonsenseTokenLifetimeDoesNotRenewTheTokenOnEveryUse)
{
    for (const std::optional<QString>& expiresIn : {std::optional<QString>("0"), std::optional<QString>("-1"),
                                                    std::optional<QString>("abc"), std::optional<QString>()}) {
        SCOPED_TRACE(expiresIn.value_or("missing").toStdString());
        m_service.setExpiresIn(expiresIn);
        // Each pass signs in again, and the refresh count is read first because the service's
        // counts accumulate across passes.
        User* user = await(m_auth->signInAnonymously());
        const QString first = m_service.lastIdToken();
        const int refreshes = m_service.requestCount("token");
        EXPECT_EQ(await(user->getIDToken(false)), first);
        EXPECT_EQ(await(user->getIDToken(false)), first);
        EXPECT_EQ(m_service.requestCount("token"), refreshes);
    }
}

TEST_F(AuthRest, ARefusedRefreshTokenSignsTheUserOut)
{
    User* user = await(m_auth->signInAnonymously());
    // A refused refresh maps USER_NOT_FOUND to its own code and signs the user out.
    m_service.failNext("token", 400, R"({"error":{"code":400,"message":"USER_NOT_FOUND"}})");
    const auto error = awaitError<AuthError>(user->getIDToken(true));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), AuthErrorCode::UserNotFound);
    EXPECT_EQ(m_auth->currentUser(), nullptr);
}

TEST_F(AuthRest, ServerErrorsAreReadableAndCarryNoToken)
{
    User* user = await(m_auth->signInAnonymously());
    // The scripted message repeats the token after the code; the checks show that neither the
    // description nor serverCode keeps that part.
    m_service.failNext("signInWithCustomToken", 400,
                       R"({"error":{"code":400,"message":"INVALID_CUSTOM_TOKEN : bad custom:secret-part"}})");
    const auto error = awaitError<AuthError>(m_auth->signInWithCustomToken("custom:secret-part"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "The custom token is not valid (INVALID_CUSTOM_TOKEN).");
    EXPECT_EQ(error->serverCode(), "INVALID_CUSTOM_TOKEN");
    // A failed sign-in keeps the user signed in before.
    EXPECT_EQ(m_auth->currentUser(), user);
}

TEST_F(AuthRest, ATransportFailurePassesThroughAsANetworkError)
{
    m_server.setHandler([](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        // The server closes the connection without replying, which surfaces as a thrown
        // NetworkError rather than an AuthError.
        response.dropConnection = true;
        return response;
    });
    try {
        await(m_auth->signInAnonymously());
        FAIL() << "the sign-in succeeded";
    } catch (const foundation::NetworkError& error) {
        EXPECT_EQ(error.domain(), foundation::NetworkError::kDomain);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_EQ(m_auth->currentUser(), nullptr);
}

TEST_F(AuthRest, ARequestThatGetsNoAnswerFailsAsATimeout)
{
    m_server.setHandler([](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.held = true;
        return response;
    });
    // Shortens the request timeout so the held request fails quickly. It is reset before any
    // ASSERT can end the case, so a failure here cannot leave the override set for later cases.
    foundation::URLSession::setTimeoutOverrideForTesting(300);
    const auto error = awaitError<foundation::NetworkError>(m_auth->signInAnonymously());
    foundation::URLSession::setTimeoutOverrideForTesting(std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QNetworkReply::TimeoutError);
    EXPECT_EQ(error->localizedDescription(), "The request timed out.");
    EXPECT_EQ(m_auth->currentUser(), nullptr);
}

TEST_F(AuthRest, TheTokenProviderAnswersOnTheMainThreadFromAnyThread)
{
    struct Answer {
        bool done = false;
        bool onMainThread = false;
        std::optional<QString> token;
        std::optional<foundation::Error> error;
    };
    const auto fetch = [this](bool force, bool fromOtherThread) {
        // Shared so that the copy captured by the callback keeps the answer alive however late the
        // callback runs.
        auto answer = std::make_shared<Answer>();
        Auth::IdTokenCallback done = [answer](std::optional<QString> token, std::optional<foundation::Error> error) {
            answer->done = true;
            answer->onMainThread = QThread::currentThread() == qApp->thread();
            answer->token = token;
            answer->error = error;
        };
        if (fromOtherThread)
            std::thread([this, force, done] { m_auth->fetchIdToken(force, done); }).join();
        else
            m_auth->fetchIdToken(force, done);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->done; }, 10000));
        return *answer;
    };

    // Nobody signed in: no token and no error.
    Answer none = fetch(false, false);
    EXPECT_FALSE(none.token);
    EXPECT_FALSE(none.error);

    await(m_auth->signInAnonymously());
    // Asked from another thread, the cached token comes back on the main thread without a refresh
    // request.
    Answer cached = fetch(false, true);
    EXPECT_TRUE(cached.onMainThread);
    EXPECT_EQ(cached.token, std::optional<QString>(m_service.lastIdToken()));
    EXPECT_EQ(m_service.requestCount("token"), 0);

    Answer forced = fetch(true, false);
    EXPECT_EQ(m_service.requestCount("token"), 1);
    EXPECT_EQ(forced.token, std::optional<QString>(m_service.lastIdToken()));

    // A failed forced refresh reports the error and no token.
    m_service.failNext("token", 503, "unavailable");
    Answer failed = fetch(true, false);
    EXPECT_FALSE(failed.token);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->localizedDescription(), "The account service answered with HTTP status 503.");
}

TEST_F(AuthRest, TheDefaultAppsProviderFollowsTheDefaultApp)
{
    const Auth::IdTokenProvider provider = Auth::defaultAppIdTokenProvider();
    const auto fetch = [&provider] {
        // The outer optional marks that the callback ran; the inner one holds the token, which may
        // be absent.
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        std::thread([&provider, answer] {
            provider(false, [answer](std::optional<QString> token, std::optional<foundation::Error>) {
                answer->emplace(token);
            });
        }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 10000));
        return answer->value_or(std::nullopt);
    };

    firebase::App::deleteDefaultApp();
    // With no default app, the provider answers with no token.
    EXPECT_EQ(fetch(), std::nullopt);

    // Same options as the fixture's Auth, so the default app's Auth talks to the same fake
    // service.
    firebase::App::configure(m_auth->options());
    await(Auth::auth()->signInAnonymously());
    EXPECT_EQ(fetch(), std::optional<QString>(m_service.lastIdToken()));
    Auth::auth()->signOut();
    // Signed out and deleted so that later cases start without a default app.
    firebase::App::deleteDefaultApp();
}
