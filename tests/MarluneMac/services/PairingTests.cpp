/*
 * Exercises device pairing end to end. Free tests pin the PairingError texts, the
 * pairing::endpoint address rules and the request and body shapes. The Pairing fixture drives
 * FirestoreService::pairDevice and AppState::pair against one LocalHttpServer that hosts a
 * FakeAccountService and, through its fallback, the pairMacDevice function. SetUp starts the
 * account service, points the functions emulator variable at the server's port, gives UserDefaults
 * a temporary directory and configures the default app with nobody signed in. Each case sets the
 * function's reply through answer or the reply flags, then reads back the requests the server
 * recorded. AppStatePairing adds snapshots that show a failed pairing leaves the stored and
 * visible pairing unchanged.
 */
#include "state/AppState.h"
#include "services/FirestoreService.h"
#include "services/PairingError.h"

#include "firebase/app/App.h"
#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"
#include "firebase/auth/UserStore.h"
#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"
#include "foundation/Bundle.h"
#include "foundation/NetworkError.h"
#include "foundation/URLSession.h"
#include "foundation/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/RecordBuilders.h"
#include "support/EventLoop.h"
#include "support/FakeAccountService.h"
#include "support/LocalHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using firebase::auth::Auth;
using firebase::auth::AuthError;
using firebase::auth::UserStore;
using foundation::UserDefaults;
using testsupport::await;
using testsupport::awaitError;
using testsupport::FakeAccountService;
using testsupport::LocalHttpServer;

namespace {

// This is the UserDefaults key under which AppState keeps the paired user's id; tests read and
// seed it directly.
const QString kKey = QString::fromLatin1(AppState::pairedUserIdKey);
const QString kProject = QStringLiteral("demo-pairing");
// The emulator form of the function address is project, then region, then function name. It
// matches what pairing::endpoint builds when the emulator variable is set.
const QByteArray kFunctionPath = "/demo-pairing/us-central1/pairMacDevice";
// The saved sign-in is filed under project and API key in the secret store that every test
// process of a run shares, and each case of this file runs in a process of its own: a key of
// this process's own keeps another case's sign-out from deleting the user this case saved.
const QString kApiKey = QStringLiteral("test-key-") + QUuid::createUuid().toString(QUuid::Id128);

// The account service and the pairing function on one local server, which both emulator
// variables point at; the function answers what the case sets.
class Pairing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account service is started before the port is read for the emulator variable.
        ASSERT_TRUE(m_service.start());
        qputenv("FIREBASE_FUNCTIONS_EMULATOR_HOST", QStringLiteral("127.0.0.1:%1").arg(m_server.port()).toUtf8());
        UserDefaults::setStandardDirectory(m_defaults.path());
        foundation::Bundle::main().setInfoDictionary(foundation::Bundle::builtInInfoDictionary());
        configure(kProject);
        // The function path gets whatever answer last set; any other path reaching the fallback
        // gets 500.
        m_service.setFallback([this](const LocalHttpServer::Request& request) {
            LocalHttpServer::Response response;
            if (request.path != kFunctionPath) {
                response.status = 500;
                return response;
            }
            return m_functionReply;
        });
        // By default the function pairs with "phone-user"; cases that need another outcome call
        // answer again.
        answer(200, R"({"userId":"phone-user","token":"custom:phone-user"})");
    }
    void TearDown() override
    {
        // Signing out clears the user a case left signed in. The emulator variable and the
        // defaults directory are reset as well, so later tests see the plain environment.
        if (Auth* auth = Auth::auth())
            auth->signOut();
        qunsetenv("FIREBASE_FUNCTIONS_EMULATOR_HOST");
        UserDefaults::setStandardDirectory(QString());
    }

    // Makes the default app for `projectId` and starts with nobody signed in.
    static void configure(const std::optional<QString>& projectId)
    {
        firebase::FirebaseOptions options;
        options.apiKey = kApiKey;
        options.projectId = projectId;
        firebase::App::configure(options);
        // Restoring first and then signing out drops any user restored from the secret store, so
        // every case begins with nobody signed in.
        await(Auth::auth()->restore());
        Auth::auth()->signOut();
    }

    void answer(int status, const QByteArray& body)
    {
        // The reply is replaced by a fresh Response, which also clears dropConnection and held set
        // by an earlier step. AFailureAtAnyStepLeavesThePairingAsItWas relies on this after it
        // drops the connection.
        m_functionReply = LocalHttpServer::Response();
        m_functionReply.status = status;
        m_functionReply.body = body;
    }

    QList<LocalHttpServer::Request> functionRequests() const
    {
        // Only requests to the function path count. Sign-up and token requests to the account
        // service on the same server are left out.
        QList<LocalHttpServer::Request> found;
        for (const auto& request : m_server.requests())
            if (request.path == kFunctionPath)
                found.append(request);
        return found;
    }

    std::optional<PairingError> pairingError(const QString& code = QStringLiteral("123456"))
    {
        // Returns the PairingError the call fails with, so callers can test for a failure without
        // try and catch.
        return awaitError<PairingError>(m_firestore.pairDevice(code));
    }

    QTemporaryDir m_defaults;
    // m_server is declared before m_service because m_service is built with a reference to it, and
    // members are built in declaration order.
    LocalHttpServer m_server;
    FakeAccountService m_service{m_server};
    LocalHttpServer::Response m_functionReply;
    FirestoreService m_firestore;
};

} // namespace

TEST(PairingErrorText, EveryCaseHasItsText)
{
    using Case = PairingError::Case;
    // A server error shows its text as sent, even when empty; each other case maps to a fixed
    // text.
    EXPECT_EQ(PairingError::serverError("As sent").localizedDescription(), "As sent");
    EXPECT_EQ(PairingError::serverError("").localizedDescription(), "");
    EXPECT_EQ(PairingError(Case::invalidCode).localizedDescription(), "Invalid code. Please check your input.");
    EXPECT_EQ(PairingError(Case::expired).localizedDescription(),
              "The code has expired. Please generate a new one on your iPhone.");
    EXPECT_EQ(PairingError(Case::notAuthenticated).localizedDescription(),
              "Authentication error. Please restart the app.");
    EXPECT_EQ(PairingError(Case::configError).localizedDescription(), "Firebase configuration missing.");
    EXPECT_EQ(PairingError(Case::networkError).localizedDescription(),
              "Network error. Please check your internet connection.");
    EXPECT_EQ(PairingError(Case::invalidResponse).localizedDescription(), "Invalid server response.");
}

TEST(PairingEndpoint, IsFormedFromRegionProjectAndDomain)
{
    // The variable is cleared first because it switches endpoint to the emulator address checked
    // at the end.
    qunsetenv("FIREBASE_FUNCTIONS_EMULATOR_HOST");
    foundation::Bundle& bundle = foundation::Bundle::main();
    bundle.setInfoDictionary(foundation::Bundle::builtInInfoDictionary());
    EXPECT_EQ(pairing::endpoint("marlune-prod"),
              std::optional<QUrl>(QUrl("https://us-central1-marlune-prod.cloudfunctions.net/pairMacDevice")));

    QVariantMap info = foundation::Bundle::builtInInfoDictionary();
    info["MarluneFunctionsRegion"] = "europe-west1";
    info["MarluneFunctionsDomain"] = "functions.example.net";
    bundle.setInfoDictionary(info);
    EXPECT_EQ(pairing::endpoint("p"),
              std::optional<QUrl>(QUrl("https://europe-west1-p.functions.example.net/pairMacDevice")));

    // A project identifier that makes no host name, or a missing setting: no address.
    EXPECT_FALSE(pairing::endpoint("two words"));
    // Removing only the region is enough to get no address.
    info.remove("MarluneFunctionsRegion");
    bundle.setInfoDictionary(info);
    EXPECT_FALSE(pairing::endpoint("p"));

    bundle.setInfoDictionary(foundation::Bundle::builtInInfoDictionary());
    // With the emulator variable set, the address becomes plain http to that host and port, with
    // project, region and function name as path segments.
    qputenv("FIREBASE_FUNCTIONS_EMULATOR_HOST", "127.0.0.1:5001");
    EXPECT_EQ(pairing::endpoint("demo-x"),
              std::optional<QUrl>(QUrl("http://127.0.0.1:5001/demo-x/us-central1/pairMacDevice")));
    qunsetenv("FIREBASE_FUNCTIONS_EMULATOR_HOST");
}

TEST(PairingRequest, PostsJsonWithTheBearerTokenAndASixtySecondTimeout)
{
    const QNetworkRequest request =
        pairing::makeRequest(QUrl("https://example.invalid/pairMacDevice"), QStringLiteral("id-token"));
    // transferTimeout is in milliseconds, so 60000 is sixty seconds. The body carries the code as
    // its only JSON field.
    EXPECT_EQ(request.transferTimeout(), 60000);
    EXPECT_EQ(request.rawHeader("Content-Type"), "application/json");
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer id-token");
    EXPECT_EQ(pairing::makeBody("123456"), R"({"code":"123456"})");
}

// Worked rules from the table. A 404 is invalidCode and a 410 is expired, whatever the body. Any
// other status outside 200–299 shows a string "error" field as sent, even when empty and even for
// 300; otherwise it gives "Unknown error (status)", so 199 is not a success. A 2xx reply pairs
// only when it is a JSON object with string userId and token, which may be empty or come with
// extra fields. Anything else is "Invalid server response."
TEST_F(Pairing, TheReplyIsClassifiedByStatusAndBody)
{
    struct Case {
        int status;
        QByteArray body;
        std::optional<QString> error; // the error's text, or none for a pairing
    };
    const QList<Case> cases = {
        {404, R"({"error":"ignored"})", "Invalid code. Please check your input."},
        {410, "", "The code has expired. Please generate a new one on your iPhone."},
        {500, R"({"error":"The pairing store is down"})", "The pairing store is down"},
        {500, R"({"error":""})", ""},
        {500, "not json", "Unknown error (500)"},
        {403, R"({"error":42})", "Unknown error (403)"},
        {502, "", "Unknown error (502)"},
        {400, R"(["error"])", "Unknown error (400)"},
        {300, "", "Unknown error (300)"},
        {300, R"({"error":"Choose"})", "Choose"},
        {199, "", "Unknown error (199)"},
        {200, R"({"userId":"u1","token":"custom:u1"})", std::nullopt},
        {299, R"({"userId":"u2","token":"custom:u2"})", std::nullopt},
        {201, R"({"userId":"","token":""})", std::nullopt},
        {200, R"({"userId":"u3","token":"custom:u3","extra":{"a":[1,2]},"n":5})", std::nullopt},
        {200, R"([{"userId":"u","token":"t"}])", "Invalid server response."},
        {200, "", "Invalid server response."},
        {200, R"({"userId":7,"token":"t"})", "Invalid server response."},
        {200, R"({"userId":"u"})", "Invalid server response."},
    };
    for (const Case& c : cases) {
        // Labels any failure in the loop with the case's status and body.
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.status).arg(QString::fromUtf8(c.body)).toStdString());
        answer(c.status, c.body);
        try {
            // On success the reply's fields must equal the strings in the body. When the call
            // throws, the case must expect an error and its text must match.
            const PairingReply reply = await(m_firestore.pairDevice("123456"));
            EXPECT_FALSE(c.error) << "paired, expected: " << qPrintable(*c.error);
            const QJsonObject object = QJsonDocument::fromJson(c.body).object();
            EXPECT_EQ(reply.userId, object.value("userId").toString());
            EXPECT_EQ(reply.token, object.value("token").toString());
        } catch (const PairingError& error) {
            ASSERT_TRUE(c.error) << "failed: " << qPrintable(error.localizedDescription());
            EXPECT_EQ(error.localizedDescription(), *c.error);
        }
    }
}

TEST_F(Pairing, SendsTheCodeUnchangedWithTheUsersIdToken)
{
    // Spaces and Arabic-Indic digits must arrive exactly as given: the request shows no trimming
    // and no digit conversion.
    const QString code = QStringLiteral(" ١٢٣٤٥٦ ");
    await(m_firestore.pairDevice(code));
    const auto requests = functionRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    // The bearer token must be the last ID token the account service issued, which comes from the
    // anonymous sign-up that pairDevice made.
    EXPECT_EQ(requests[0].headers.value("authorization"), "Bearer " + m_service.lastIdToken().toUtf8());
    // The body is compared as raw bytes, so the code must appear UTF-8 encoded inside the JSON
    // string.
    EXPECT_EQ(requests[0].body, QByteArray(R"({"code":")") + code.toUtf8() + QByteArray(R"("})"));
}

// A plain-text functions emulator gets the ID token only when it comes from the Auth emulator;
// with the real account service, the call carries no credentials at all.
TEST_F(Pairing, APlainTextFunctionGetsNoRealIdToken)
{
    // The current value is saved so it can be put back after each case.
    const QByteArray accountService = qgetenv("FIREBASE_AUTH_EMULATOR_HOST");
    struct Case {
        const char* name;
        bool isAuthEmulator;
    };
    for (const Case c : {Case{"Auth emulator", true}, Case{"real account service", false}}) {
        SCOPED_TRACE(c.name);
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", accountService);
        await(Auth::auth()->signInAnonymously()); // its ID token is kept: nothing more is asked
        const QString idToken = m_service.lastIdToken();
        // Clearing the variable only after sign-in means the call carries a token the emulator
        // issued while the account service no longer counts as the emulator.
        if (!c.isAuthEmulator)
            qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
        const qsizetype before = functionRequests().size();
        await(m_firestore.pairDevice("123456"));
        // The variable is restored before any assertion, since a failing ASSERT returns from the
        // test and would leave it unset.
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", accountService);

        const auto requests = functionRequests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& headers = requests.last().headers;
        if (c.isAuthEmulator) {
            EXPECT_EQ(headers.value("authorization"), "Bearer " + idToken.toUtf8());
            continue;
        }
        EXPECT_FALSE(headers.contains("authorization"));
        // Every header value is searched for the token's text, not only authorization.
        for (const QByteArray& value : headers)
            EXPECT_FALSE(value.contains(idToken.toUtf8())) << "the ID token went out in the clear";
    }
}

TEST_F(Pairing, SignsInAnonymouslyOnlyWhenNobodyIsSignedIn)
{
    // The first call finds nobody signed in and signs up anonymously once.
    await(m_firestore.pairDevice("1"));
    EXPECT_EQ(m_service.requestCount("signUp"), 1);
    // The anonymous account stays signed in, also after a failing call.
    answer(404, "");
    // A 404 reply fails the call but must not sign the anonymous user out, so the next call makes
    // no second sign-up.
    EXPECT_TRUE(pairingError());
    answer(200, R"({"userId":"phone-user","token":"custom:phone-user"})");
    await(m_firestore.pairDevice("2"));
    EXPECT_EQ(m_service.requestCount("signUp"), 1);
    EXPECT_NE(Auth::auth()->currentUser(), nullptr);
}

TEST_F(Pairing, WithoutProjectNothingIsSignedInOrSent)
{
    // A default app without a project id, and then no default app at all, both fail as configError
    // before anything is sent, not even a sign-up.
    configure(std::nullopt);
    auto error = pairingError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), PairingError::Case::configError);

    firebase::App::deleteDefaultApp();
    error = pairingError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), PairingError::Case::configError);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(Pairing, AccountServiceFailuresPassThroughUnchanged)
{
    // A failed anonymous sign-up surfaces as the AuthError itself, carrying the server's code, not
    // as a PairingError.
    m_service.failNext("signUp", 400, R"({"error":{"message":"OPERATION_NOT_ALLOWED"}})");
    auto error = awaitError<AuthError>(m_firestore.pairDevice("123456"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->serverCode(), "OPERATION_NOT_ALLOWED");

    // An ID token that must be fetched afresh (the signed-in user as restored at a start, with
    // its refresh token only), and the refresh fails.
    const QString uid = await(Auth::auth()->signInAnonymously())->uid();
    // The user is saved under "<project>:<apiKey>"; the wait allows up to ten seconds for the save
    // to reach the secret store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UserStore::savedUid(kProject + u':' + kApiKey) == uid; }, 10000))
        << "the user was not saved; is a secret store running?";
    // Reconfiguring with the same options and restoring yields a current user that has only its
    // refresh token, so pairDevice must fetch a fresh ID token.
    firebase::App::configure(Auth::auth()->options());
    await(Auth::auth()->restore());
    ASSERT_NE(Auth::auth()->currentUser(), nullptr);
    m_service.failNext("token", 400, R"({"error":{"message":"USER_DISABLED"}})");
    error = awaitError<AuthError>(m_firestore.pairDevice("123456"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->serverCode(), "USER_DISABLED");
    // Because the token refresh failed, the function is never called.
    EXPECT_TRUE(functionRequests().isEmpty());
}

TEST_F(Pairing, ATransportFailurePassesThroughUnchanged)
{
    // With the connection dropped, the error must stay a foundation::NetworkError with its own
    // non-empty text. It must not become the text of PairingError's networkError.
    m_functionReply.dropConnection = true;
    try {
        await(m_firestore.pairDevice("123456"));
        FAIL() << "paired";
    } catch (const PairingError& error) {
        FAIL() << "became " << qPrintable(error.localizedDescription());
    } catch (const foundation::NetworkError& error) {
        EXPECT_NE(error.localizedDescription(), "Network error. Please check your internet connection.");
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

TEST_F(Pairing, ACallThatGetsNoAnswerFailsAsATimeout)
{
    m_functionReply.held = true;
    // A held reply never answers, and the override of 300 shortens the wait until the request
    // times out. The override is cleared before the assertions, so a failing ASSERT cannot leave
    // it set.
    foundation::URLSession::setTimeoutOverrideForTesting(300);
    AppState state;
    const auto error = awaitError<foundation::NetworkError>(state.pair("123456"));
    foundation::URLSession::setTimeoutOverrideForTesting(std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QNetworkReply::TimeoutError);
    EXPECT_EQ(error->localizedDescription(), "The request timed out.");
    EXPECT_FALSE(state.isPaired());
}

// AppState.pair over the same servers.
class AppStatePairing : public Pairing {
protected:
    // These are the three views of the pairing that must all stay put when a pairing fails: the
    // property, the flag and the stored value.
    struct Snapshot {
        std::optional<QString> pairedUserId;
        bool isPaired;
        std::optional<QString> stored;
    };
    static Snapshot snapshot(const AppState& state)
    {
        return {state.pairedUserId(), state.isPaired(), UserDefaults::standard().string(kKey)};
    }
    static void expectUnchanged(const AppState& state, const Snapshot& before)
    {
        const Snapshot after = snapshot(state);
        EXPECT_EQ(after.pairedUserId, before.pairedUserId);
        EXPECT_EQ(after.isPaired, before.isPaired);
        EXPECT_EQ(after.stored, before.stored);
    }
};

TEST_F(AppStatePairing, ASuccessfulPairingPersistsTheUserAndSignsInAsThem)
{
    AppState state;
    // Each signal must fire exactly once for a first pairing.
    QSignalSpy pairedChanged(&state, &AppState::isPairedChanged);
    QSignalSpy userChanged(&state, &AppState::pairedUserIdChanged);
    await(state.pair("123456"));
    EXPECT_EQ(state.pairedUserId(), std::optional<QString>("phone-user"));
    EXPECT_TRUE(state.isPaired());
    EXPECT_EQ(UserDefaults::standard().string(kKey), std::optional<QString>("phone-user"));
    EXPECT_EQ(pairedChanged.count(), 1);
    EXPECT_EQ(userChanged.count(), 1);
    // A successful pair also signs in with the returned custom token, so the current user becomes
    // "phone-user".
    ASSERT_NE(Auth::auth()->currentUser(), nullptr);
    EXPECT_EQ(Auth::auth()->currentUser()->uid(), "phone-user");
}

TEST_F(AppStatePairing, ASuccessfulPairingStartsBothWebhookTasksAndTheirListsTheEventsTask)
{
    // The in-memory database holds one webhook owned by "phone-user", which the listeners started
    // after pairing can match.
    auto backend = std::make_shared<firebase::firestore::MemoryBackend>();
    backend->database().setDocument("webhooks/w1",
                                    testsupport::webhookFields({.webhookId = "wh1", .userId = "phone-user"}));
    firebase::firestore::Firestore::configure("pairing-listeners", backend);
    AppState state;
    await(state.pair("123456"));
    // Both webhook tasks exist as soon as pair finishes, while the events task must not exist yet.
    EXPECT_TRUE(state.webhooksTask().has_value());
    EXPECT_TRUE(state.sharedWebhooksTask().has_value());
    EXPECT_FALSE(state.eventsTask().has_value()) << "the events task waits for the webhook lists";

    ASSERT_TRUE(testsupport::waitUntil([&] { return state.eventsTask().has_value(); }))
        << qPrintable(state.errorMessage().value_or("no error"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const auto& listener : backend->activeListeners())
            if (listener.query.collection == "events")
                return true;
        return false;
    }));
    // The first filter of each webhooks listener must carry the paired user id.
    for (const auto& listener : backend->activeListeners()) {
        if (listener.query.collection == "webhooks") {
            EXPECT_EQ(*listener.query.filters.at(0).value.asString(), "phone-user");
        }
    }
    // Resetting Firestore drops this case's named configuration and its backend.
    firebase::firestore::Firestore::reset();
}

TEST_F(AppStatePairing, AnEmptyUserIdPairsAndAnotherPairingReplacesIt)
{
    AppState state;
    answer(200, R"({"userId":"","token":"custom:x"})");
    await(state.pair("1"));
    // An empty user id still counts as paired. The optional holds an empty string, and that string
    // is stored too.
    EXPECT_EQ(state.pairedUserId(), std::optional<QString>(""));
    EXPECT_TRUE(state.isPaired());
    EXPECT_EQ(UserDefaults::standard().string(kKey), std::optional<QString>(""));

    answer(200, R"({"userId":"second","token":"custom:second"})");
    await(state.pair("2"));
    EXPECT_EQ(state.pairedUserId(), std::optional<QString>("second"));
    EXPECT_EQ(UserDefaults::standard().string(kKey), std::optional<QString>("second"));
}

TEST_F(AppStatePairing, AFailureAtAnyStepLeavesThePairingAsItWas)
{
    for (const bool wasPaired : {false, true}) {
        SCOPED_TRACE(wasPaired ? "paired before" : "unpaired before");
        // The stored value is seeded before AppState is made; the assertion below shows the state
        // reads it at construction.
        if (wasPaired)
            UserDefaults::standard().setString(kKey, "old-user");
        else
            UserDefaults::standard().removeObject(kKey);
        AppState state;
        const Snapshot before = snapshot(state);
        ASSERT_EQ(before.isPaired, wasPaired);

        // Four failures come in turn: a 410 from the function, a dropped connection, a token the
        // account service rejects, and no project id. After each one the snapshot must be
        // unchanged.
        answer(410, "");
        EXPECT_TRUE(awaitError<PairingError>(state.pair("1")));
        expectUnchanged(state, before);

        m_functionReply.dropConnection = true;
        EXPECT_TRUE(awaitError<foundation::NetworkError>(state.pair("1")));
        expectUnchanged(state, before);

        // The function answers, but its token does not sign in.
        answer(200, R"({"userId":"phone-user","token":"forged"})");
        const auto error = awaitError<AuthError>(state.pair("1"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), "The custom token is not valid (INVALID_CUSTOM_TOKEN).");
        expectUnchanged(state, before);

        configure(std::nullopt);
        EXPECT_TRUE(awaitError<PairingError>(state.pair("1")));
        expectUnchanged(state, before);
        // The project is restored so the next pass starts configured.
        configure(kProject);
    }
}
