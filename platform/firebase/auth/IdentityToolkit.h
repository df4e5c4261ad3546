#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace firebase::auth {

// The account service's REST interface: Identity Toolkit v1 for signing in and the Secure
// Token API for fresh ID tokens, with the project's API key as the `key` query parameter.
// With FIREBASE_AUTH_EMULATOR_HOST=host:port every call goes to that emulator over plain HTTP;
// without it, over HTTPS to Google's hosts. Failures are thrown: AuthError for what the
// service answered, foundation::NetworkError for a request that did not get through.
class IdentityToolkit {
public:
    struct Tokens {
        QString uid;
        QString idToken;
        QString refreshToken;
        qint64 expiresInSeconds = 0;
    };

    // ID tokens are taken to live at least this long and at most this long, whatever a reply
    // says: a lifetime below the renewal margin would renew the token on every use, and one
    // far beyond the service's own hour would keep an expired token.
    static constexpr qint64 kMinimumTokenLifetimeSeconds = 10 * 60;
    static constexpr qint64 kMaximumTokenLifetimeSeconds = 60 * 60;
    // A reply's token lifetime (a whole number of seconds, as text or as a number), held
    // within the range above; missing or unreadable: one hour.
    static qint64 tokenLifetimeSeconds(const QJsonValue& expiresIn);

    // The tokens of a sign-in reply (Identity Toolkit) and of a refresh reply (Secure Token
    // API). Throw AuthError::invalidResponse() when a token or the user is missing.
    static Tokens signInTokens(const QJsonObject& reply);
    static Tokens refreshTokens(const QJsonObject& reply);

    static QCoro::Task<Tokens> signUpAnonymously(QString apiKey);
    static QCoro::Task<Tokens> signInWithCustomToken(QString apiKey, QString customToken);
    static QCoro::Task<Tokens> refreshIdToken(QString apiKey, QString refreshToken);

    // https://identitytoolkit.googleapis.com/v1/accounts:METHOD?key=KEY, or the emulator's form.
    static QUrl identityToolkitUrl(const QString& method, const QString& apiKey);
    // https://securetoken.googleapis.com/v1/token?key=KEY, or the emulator's form.
    static QUrl secureTokenUrl(const QString& apiKey);
    // The user identifier an ID token names ("user_id", else "sub"); empty when unreadable.
    static QString uidFromIdToken(const QString& idToken);
};

} // namespace firebase::auth
