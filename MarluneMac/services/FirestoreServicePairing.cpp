// FirestoreService::pairDevice: the pairing call to the backend's HTTPS function, made with a
// request of our own rather than through the cloud client kit.

#include "services/FirestoreService.h"

#include "services/PairingError.h"
#include "firebase/app/App.h"
#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"
#include "foundation/Bundle.h"
#include "foundation/NetworkError.h"
#include "foundation/URLSession.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace pairing {

std::optional<QUrl> endpoint(const QString& projectId)
{
    const foundation::Bundle& bundle = foundation::Bundle::main();
    const auto region = bundle.stringForInfoDictionaryKey(QStringLiteral("MarluneFunctionsRegion"));
    const auto domain = bundle.stringForInfoDictionaryKey(QStringLiteral("MarluneFunctionsDomain"));
    if (!region || !domain)
        return std::nullopt;

    // An unset variable and one set to the empty string both lead to the HTTPS form.
    const QString emulator = qEnvironmentVariable("FIREBASE_FUNCTIONS_EMULATOR_HOST");
    const QString text = emulator.isEmpty()
                             ? QStringLiteral("https://%1-%2.%3/pairMacDevice").arg(*region, projectId, *domain)
                             : QStringLiteral("http://%1/%2/%3/pairMacDevice").arg(emulator, projectId, *region);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool sendsIdToken()
{
    // Case by case: no functions emulator gives true; a functions emulator with an Auth emulator
    // gives true; a functions emulator alone gives false.
    return qEnvironmentVariableIsEmpty("FIREBASE_FUNCTIONS_EMULATOR_HOST") ||
           !qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST");
}

QNetworkRequest makeRequest(const QUrl& url, const std::optional<QString>& idToken)
{
    QNetworkRequest request(url);
    // Once this runs out, the reply ends with a transport error, which pairDevice throws
    // unchanged.
    request.setTransferTimeout(kTimeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    if (idToken)
        request.setRawHeader("Authorization", "Bearer " + idToken->toUtf8());
    return request;
}

QByteArray makeBody(const QString& code)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson(QJsonDocument::Compact);
}

PairingReply classifyReply(int status, const QByteArray& body)
{
    // 404 and 410 are decided before the body is parsed, so any body they carry is ignored.
    if (status == 404)
        throw PairingError(PairingError::Case::invalidCode);
    if (status == 410)
        throw PairingError(PairingError::Case::expired);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const bool isObject = parseError.error == QJsonParseError::NoError && document.isObject();
    // On a non-object document this is an empty object, so the lookups below give undefined values
    // instead of failing. The isObject flag still decides the outcome.
    const QJsonObject object = document.object();

    if (status < 200 || status > 299) {
        const QJsonValue error = object.value(QStringLiteral("error"));
        if (isObject && error.isString())
            throw PairingError::serverError(error.toString());
        // Any status outside 2xx without a string "error" field in an object body gets a generated
        // message. For example, 503 with an HTML body gives "Unknown error (503)".
        throw PairingError::serverError(QStringLiteral("Unknown error (%1)").arg(status));
    }

    const QJsonValue userId = object.value(QStringLiteral("userId"));
    const QJsonValue token = object.value(QStringLiteral("token"));
    // Both fields must be strings. A 200 reply of {"userId":"u"} with no token is an invalid
    // response.
    if (!isObject || !userId.isString() || !token.isString())
        throw PairingError(PairingError::Case::invalidResponse);
    return PairingReply{userId.toString(), token.toString()};
}

} // namespace pairing

namespace {
// The reply is handed back to the event loop rather than deleted on the spot, so it is not
// destroyed while its own signals may still be delivering. This also holds when the coroutine
// leaves by a throw.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
} // namespace

QCoro::Task<PairingReply> FirestoreService::pairDevice(QString code)
{
    using firebase::auth::Auth;

    const firebase::App* app = firebase::App::defaultApp();
    // Without a default app or a project identifier, the URL cannot be built, so this fails before
    // any sign-in happens.
    if (!app || !app->options().projectId)
        throw PairingError(PairingError::Case::configError);
    const QString projectId = *app->options().projectId;
    Auth* auth = Auth::auth();
    if (!auth)
        throw PairingError(PairingError::Case::configError);

    // A saved user counts as signed in, so wait until it has been read back.
    QPointer<Auth> guard(auth);
    co_await auth->restore();
    // The account object can be destroyed during the wait. The guard notices that, and the call
    // then fails as not configured instead of touching a dead object.
    if (!guard)
        throw firebase::auth::AuthError::notConfigured();
    QPointer<firebase::auth::User> user = auth->currentUser();
    if (!user)
        user = co_await auth->signInAnonymously();
    // The anonymous sign-in may also come back with no user.
    if (!user)
        throw firebase::auth::AuthError::notConfigured();
    std::optional<QString> idToken;
    if (pairing::sendsIdToken())
        idToken = co_await user->getIDToken(false);

    const std::optional<QUrl> url = pairing::endpoint(projectId);
    if (!url)
        throw PairingError(PairingError::Case::configError);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        foundation::URLSession::post(pairing::makeRequest(*url, idToken), pairing::makeBody(code)));
    co_await qCoro(reply.get()).waitForFinished();

    // Transport failures, the timeout included, are thrown before the status is read. Only a reply
    // that actually arrived reaches classifyReply.
    if (auto failure = foundation::NetworkError::transportFailure(*reply))
        throw *failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A finished reply without an HTTP status becomes a network error.
    if (!status.isValid())
        throw PairingError(PairingError::Case::networkError);
    co_return pairing::classifyReply(status.toInt(), reply->readAll());
}
