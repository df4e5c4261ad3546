/*
 * Tests the local pairing function over HTTP. Each test starts one function for a project and
 * region, registers codes on it, and posts JSON bodies with a bearer ID token through a blocking
 * helper. Before each test, the fixture adds code 123456 for phone-user and marks 999999 as
 * expired. The last test runs against the shared Auth emulator and checks that the returned custom
 * token signs in as the paired user.
 */
#include "localbackend/PairingFunction.h"

#include "firebase/auth/Auth.h"
#include "foundation/UserDefaults.h"
#include "support/AuthEmulator.h"
#include "support/AwaitTask.h"
#include "support/FakeAccountService.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using localbackend::PairingFunction;
using testsupport::AuthEmulator;
using testsupport::FakeAccountService;

namespace {

// status stays 0 when no HTTP reply arrives, and body stays empty when the reply is not a JSON
// object.
struct Reply {
    int status = 0;
    QJsonObject body;
};

// One request to the function, answered.
Reply post(const QString& url, const QByteArray& body, const QByteArray& authorization,
           const QByteArray& method = "POST")
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", "application/json");
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // sendCustomRequest is used so the same helper can send other methods, such as PUT.
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A local event loop blocks until the reply finishes. There is no timeout, so a silent server
    // would hang the test.
    loop.exec();
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
              QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return out;
}

// Decodes the middle, base64url part of a JWT into its claims, without checking the signature.
QJsonObject claimsOf(const QString& token)
{
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(token.section(u'.', 1, 1).toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

class PairingFunctionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(function.start());
        function.addCode(QStringLiteral("123456"), QStringLiteral("phone-user"));
        function.expireCode(QStringLiteral("999999"));
    }
    QString url() const { return QStringLiteral("http://%1%2").arg(function.hostAndPort(), function.path()); }
    // An ID token from FakeAccountService. The function accepts it as a caller, and the reply
    // names the paired user, not this caller.
    static QByteArray bearer() { return "Bearer " + FakeAccountService::idToken("anon-1", 1).toLatin1(); }

    PairingFunction function{QStringLiteral("demo-local"), QStringLiteral("europe-west1")};
};

TEST_F(PairingFunctionTest, AKnownCodeGivesItsUserAndACustomTokenForThatUser)
{
    QSignalSpy paired(&function, &PairingFunction::paired);
    // The path has the form /project/region/pairMacDevice, taken from the constructor arguments.
    EXPECT_EQ(function.path(), QStringLiteral("/demo-local/europe-west1/pairMacDevice"));
    const Reply reply = post(url(), R"({"code":"123456"})", bearer());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.value("userId").toString(), QStringLiteral("phone-user"));
    const QString token = reply.body.value("token").toString();
    EXPECT_EQ(claimsOf(token).value("uid").toString(), QStringLiteral("phone-user"));
    ASSERT_EQ(paired.count(), 1);
    // The paired signal fires once, carrying the paired user's id.
    EXPECT_EQ(paired.front().front().toString(), QStringLiteral("phone-user"));
}

// The code is matched as an exact JSON string. The number 123456 is a bad request (400), while
// "123456 " is an unknown code (404). No refusal may carry a token.
TEST_F(PairingFunctionTest, EveryOtherCallIsRefusedWithItsStatus)
{
    struct Case {
        const char* what;
        QString url;
        QByteArray body;
        QByteArray authorization;
        QByteArray method;
        int status;
    };
    const QString base = QStringLiteral("http://%1").arg(function.hostAndPort());
    const std::vector<Case> cases{
        {"an unknown code", url(), R"({"code":"000000"})", bearer(), "POST", 404},
        {"the right code as a number", url(), R"({"code":123456})", bearer(), "POST", 400},
        {"the code with a blank", url(), R"({"code":"123456 "})", bearer(), "POST", 404},
        {"an expired code", url(), R"({"code":"999999"})", bearer(), "POST", 410},
        {"no ID token", url(), R"({"code":"123456"})", "", "POST", 401},
        {"a token that names nobody", url(), R"({"code":"123456"})", "Bearer abc", "POST", 401},
        {"a body that is not JSON", url(), "code=123456", bearer(), "POST", 400},
        {"another method", url(), R"({"code":"123456"})", bearer(), "PUT", 405},
        {"another project", base + "/demo-other/europe-west1/pairMacDevice", R"({"code":"123456"})", bearer(), "POST",
         404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = post(c.url, c.body, c.authorization, c.method);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_FALSE(reply.body.contains("token"));
    }
}

// Expiring a code makes it answer 410 Gone. Adding the same code again, for another user, makes it
// pair once more, now with that user.
TEST_F(PairingFunctionTest, ACodeThatExpiresStopsPairingAndOneAddedAgainPairsOnceMore)
{
    function.expireCode(QStringLiteral("123456"));
    EXPECT_EQ(post(url(), R"({"code":"123456"})", bearer()).status, 410);
    function.addCode(QStringLiteral("123456"), QStringLiteral("second-user"));
    EXPECT_EQ(post(url(), R"({"code":"123456"})", bearer()).body.value("userId").toString(),
              QStringLiteral("second-user"));
}

TEST(PairingFunctionWithAuthEmulator, TheTokenSignsInAsThePairedUser)
{
    AuthEmulator* emulator = AuthEmulator::shared();
    ASSERT_NE(emulator, nullptr) << qPrintable(AuthEmulator::startError());
    // The Auth client reads this variable to talk to the emulator. It is unset at the end of the
    // test, so later tests in the process are not affected.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", emulator->hostAndPort().toUtf8());
    QTemporaryDir defaults;
    // Sign-in state is kept in a temporary directory for this test. The standard directory is
    // reset at the end.
    foundation::UserDefaults::setStandardDirectory(defaults.path());

    PairingFunction function(emulator->projectId(), QStringLiteral("us-central1"));
    ASSERT_TRUE(function.start());
    function.addCode(QStringLiteral("424242"), QStringLiteral("local-phone-user"));

    firebase::FirebaseOptions options;
    // A key of its own: the saved sign-in is filed under project and key in the one secret
    // store that test programs running at the same time share.
    options.apiKey = QStringLiteral("pairing-function-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    options.projectId = emulator->projectId();
    firebase::auth::Auth auth(options);
    testsupport::await(auth.restore());
    firebase::auth::User* anonymous = testsupport::await(auth.signInAnonymously());
    const QString idToken = testsupport::await(anonymous->getIDToken(false));

    const Reply reply = post(QStringLiteral("http://%1%2").arg(function.hostAndPort(), function.path()),
                             R"({"code":"424242"})", "Bearer " + idToken.toLatin1());
    ASSERT_EQ(reply.status, 200);
    // The custom token from the reply signs in as the paired user, not as the anonymous caller.
    firebase::auth::User* user = testsupport::await(auth.signInWithCustomToken(reply.body.value("token").toString()));
    EXPECT_EQ(user->uid(), QStringLiteral("local-phone-user"));

    auth.signOut();
    foundation::UserDefaults::setStandardDirectory(QString());
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
}

} // namespace
