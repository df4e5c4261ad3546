#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace firebase::auth {

class Auth;

// A signed-in account of the account service. Its ID token is kept until five minutes before
// it expires and then fetched afresh with the refresh token. Owned by its Auth.
class User : public QObject {
    Q_OBJECT

public:
    // ID tokens are renewed this long before they expire.
    static constexpr qint64 kRefreshMarginSeconds = 5 * 60;

    const QString& uid() const { return m_uid; }

    // The ID token: the kept one while it is fresh and no refresh is forced, else a new one
    // from the Secure Token API. Throws AuthError or foundation::NetworkError.
    QCoro::Task<QString> getIDToken(bool forceRefresh);

signals:
    // The service handed out a new refresh token.
    void refreshTokenChanged();
    // The service no longer accepts this user's refresh token (the account was deleted or
    // disabled, or the token revoked).
    void invalidated();

private:
    friend class Auth;
    User(QString apiKey, QString uid, QString refreshToken, QObject* parent);

    const QString& refreshToken() const { return m_refreshToken; }
    void setIdToken(const QString& idToken, qint64 expiresInSeconds);

    QString m_apiKey;
    QString m_uid;
    QString m_refreshToken;
    QString m_idToken;
    QDateTime m_idTokenExpiresAt;
};

} // namespace firebase::auth
