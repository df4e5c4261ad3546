/*
 * Builds and sends the account service's REST requests and turns their replies into Tokens.
 * Sign-in calls post a JSON body to an Identity Toolkit URL, and refresh posts a form body to the
 * Secure Token URL. Both go through post, which throws on a transport failure, on a status outside
 * 2xx, or on a body that is not a JSON object. signInTokens and refreshTokens then read the two
 * replies' differently named fields, hold the lifetime in range through tokenLifetimeSeconds, and
 * reject replies that lack a token.
 */
#include "firebase/auth/IdentityToolkit.h"

#include "firebase/auth/AuthError.h"
#include "foundation/NetworkError.h"
#include "foundation/URLSession.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace firebase::auth {

namespace {

// Requests that make no progress for this long end with a timeout error.
constexpr int kTransferTimeoutMs = 60 * 1000;

QUrl serviceUrl(const QString& host, const QString& path, const QString& apiKey)
{
    const QString emulator = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    QUrl url = emulator.isEmpty() ? QUrl(QStringLiteral("https://") + host + path)
                                  : QUrl(QStringLiteral("http://") + emulator + QLatin1Char('/') + host + path);
    // The key is percent-encoded and StrictMode keeps the query as given, so a '+' or '&' inside
    // the key cannot split or alter the query.
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey)), QUrl::StrictMode);
    return url;
}

struct DeleteLater {
    // The reply is freed on a later event-loop turn rather than inside the code that releases it.
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Posts the body and gives the reply's JSON object; throws what the service or the transport
// reports.
QCoro::Task<QJsonObject> post(QUrl url, QByteArray contentType, QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(kTransferTimeoutMs);
    // Held from here on, so every return and throw below releases the reply.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(foundation::URLSession::post(request, body));
    co_await qCoro(reply.get()).waitForFinished();

    // Checked before the status, since a reply that never arrived has no usable status.
    if (auto failure = foundation::NetworkError::transportFailure(*reply))
        throw *failure;
    const QByteArray data = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status reads as 0 and is treated as an error reply.
    if (status < 200 || status > 299)
        throw AuthError::fromReply(status, data);
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        throw AuthError::invalidResponse();
    co_return document.object();
}

QByteArray signInBody(QJsonObject body)
{
    body.insert(QStringLiteral("returnSecureToken"), true);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray refreshBody(const QString& refreshToken)
{
    // Percent-encoded so that '&' or '=' inside the token cannot be read as form separators.
    return "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
}

QCoro::Task<IdentityToolkit::Tokens> signIn(QUrl url, QByteArray body)
{
    const QByteArray contentType("application/json");
    const QJsonObject reply = co_await post(url, contentType, body);
    co_return IdentityToolkit::signInTokens(reply);
}

} // namespace

QUrl IdentityToolkit::identityToolkitUrl(const QString& method, const QString& apiKey)
{
    return serviceUrl(QStringLiteral("identitytoolkit.googleapis.com"), QStringLiteral("/v1/accounts:") + method,
                      apiKey);
}

QUrl IdentityToolkit::secureTokenUrl(const QString& apiKey)
{
    return serviceUrl(QStringLiteral("securetoken.googleapis.com"), QStringLiteral("/v1/token"), apiKey);
}

qint64 IdentityToolkit::tokenLifetimeSeconds(const QJsonValue& expiresIn)
{
    constexpr qint64 unknown = 60 * 60;
    std::optional<qint64> seconds;
    if (expiresIn.isString()) {
        bool ok = false;
        // "3600" gives 3600. Text with a fraction or other characters fails toLongLong and falls
        // back to one hour.
        const qint64 parsed = expiresIn.toString().toLongLong(&ok);
        if (ok)
            seconds = parsed;
    } else if (expiresIn.isDouble()) {
        // Clamped while still a double: a huge one fits no whole number of seconds.
        const double value = expiresIn.toDouble();
        // NaN and infinities are skipped and fall back to one hour. Example: 1e30 is clamped to
        // 3600.0 before the cast, and 300 becomes 600.
        if (std::isfinite(value))
            seconds = static_cast<qint64>(
                std::clamp(value, double(kMinimumTokenLifetimeSeconds), double(kMaximumTokenLifetimeSeconds)));
    }
    // Strings are clamped here: "-5" gives 600 and "7200" gives 3600.
    return seconds ? std::clamp(*seconds, kMinimumTokenLifetimeSeconds, kMaximumTokenLifetimeSeconds) : unknown;
}

IdentityToolkit::Tokens IdentityToolkit::signInTokens(const QJsonObject& reply)
{
    Tokens tokens;
    tokens.idToken = reply.value(QStringLiteral("idToken")).toString();
    tokens.refreshToken = reply.value(QStringLiteral("refreshToken")).toString();
    tokens.expiresInSeconds = tokenLifetimeSeconds(reply.value(QStringLiteral("expiresIn")));
    tokens.uid = reply.value(QStringLiteral("localId")).toString();
    // A reply without localId falls back to the user named inside the ID token.
    if (tokens.uid.isEmpty())
        tokens.uid = uidFromIdToken(tokens.idToken);
    // A sign-in needs all three values; a missing one means the reply cannot be used.
    if (tokens.idToken.isEmpty() || tokens.refreshToken.isEmpty() || tokens.uid.isEmpty())
        throw AuthError::invalidResponse();
    return tokens;
}

IdentityToolkit::Tokens IdentityToolkit::refreshTokens(const QJsonObject& reply)
{
    Tokens tokens;
    tokens.idToken = reply.value(QStringLiteral("id_token")).toString();
    tokens.refreshToken = reply.value(QStringLiteral("refresh_token")).toString();
    tokens.expiresInSeconds = tokenLifetimeSeconds(reply.value(QStringLiteral("expires_in")));
    // Unlike a sign-in, a missing user_id is accepted here.
    tokens.uid = reply.value(QStringLiteral("user_id")).toString();
    if (tokens.idToken.isEmpty() || tokens.refreshToken.isEmpty())
        throw AuthError::invalidResponse();
    return tokens;
}

QString IdentityToolkit::uidFromIdToken(const QString& idToken)
{
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return QString();
    const QByteArray payload =
        QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    const QString userId = claims.value(QStringLiteral("user_id")).toString();
    // Prefers user_id, else sub. With both missing the result is empty, which signInTokens
    // rejects.
    return userId.isEmpty() ? claims.value(QStringLiteral("sub")).toString() : userId;
}

QCoro::Task<IdentityToolkit::Tokens> IdentityToolkit::signUpAnonymously(QString apiKey)
{
    // The body becomes {"returnSecureToken":true}.
    return signIn(identityToolkitUrl(QStringLiteral("signUp"), apiKey), signInBody(QJsonObject()));
}

QCoro::Task<IdentityToolkit::Tokens> IdentityToolkit::signInWithCustomToken(QString apiKey, QString customToken)
{
    return signIn(identityToolkitUrl(QStringLiteral("signInWithCustomToken"), apiKey),
                  signInBody(QJsonObject{{QStringLiteral("token"), customToken}}));
}

QCoro::Task<IdentityToolkit::Tokens> IdentityToolkit::refreshIdToken(QString apiKey, QString refreshToken)
{
    const QUrl url = secureTokenUrl(apiKey);
    const QByteArray contentType("application/x-www-form-urlencoded");
    const QByteArray body = refreshBody(refreshToken);
    const QJsonObject reply = co_await post(url, contentType, body);
    co_return IdentityToolkit::refreshTokens(reply);
}

} // namespace firebase::auth
