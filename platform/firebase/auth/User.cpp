/*
 * Keeps one account's ID token and renews it through IdentityToolkit::refreshIdToken when it is
 * close to expiry or a refresh is forced. Signals tell the owning Auth when the refresh token
 * changes or is rejected.
 */
#include "firebase/auth/User.h"

#include "firebase/auth/AuthError.h"
#include "firebase/auth/IdentityToolkit.h"

#include <QPointer>

namespace firebase::auth {

User::User(QString apiKey, QString uid, QString refreshToken, QObject* parent)
    : QObject(parent), m_apiKey(std::move(apiKey)), m_uid(std::move(uid)), m_refreshToken(std::move(refreshToken))
{}

void User::setIdToken(const QString& idToken, qint64 expiresInSeconds)
{
    m_idToken = idToken;
    // The expiry is counted from the local clock at the moment the reply is handled.
    m_idTokenExpiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresInSeconds);
}

QCoro::Task<QString> User::getIDToken(bool forceRefresh)
{
    // Example: a token that expires at 12:00 is reused until 11:55; an empty token is always
    // refreshed.
    const QDateTime renewAt = m_idTokenExpiresAt.addSecs(-kRefreshMarginSeconds);
    if (!forceRefresh && !m_idToken.isEmpty() && QDateTime::currentDateTimeUtc() < renewAt)
        co_return QString(m_idToken); // a copy: the kept token must stay

    QPointer<User> self(this);
    IdentityToolkit::Tokens tokens;
    try {
        tokens = co_await IdentityToolkit::refreshIdToken(m_apiKey, m_refreshToken);
    } catch (const AuthError& error) {
        const AuthErrorCode code = error.errorCode();
        // Only codes meaning the refresh token will never work again invalidate the user; network
        // and other errors are simply rethrown.
        if (self && (code == AuthErrorCode::InvalidUserToken || code == AuthErrorCode::UserNotFound ||
                     code == AuthErrorCode::UserDisabled || code == AuthErrorCode::UserTokenExpired))
            emit self->invalidated();
        throw;
    }
    if (self) {
        self->setIdToken(tokens.idToken, tokens.expiresInSeconds);
        // Signalled only on a real change, so the owner saves again only then.
        if (tokens.refreshToken != self->m_refreshToken) {
            self->m_refreshToken = tokens.refreshToken;
            emit self->refreshTokenChanged();
        }
    }
    co_return tokens.idToken;
}

} // namespace firebase::auth
