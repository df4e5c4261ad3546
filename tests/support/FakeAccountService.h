#pragma once

#include "support/LocalHttpServer.h"

#include <QHash>
#include <QString>

#include <optional>

namespace testsupport {

// A scripted stand-in for the account service's REST interface, on a LocalHttpServer that
// FIREBASE_AUTH_EMULATOR_HOST points at: anonymous sign-up, custom-token sign-in (a custom
// token "custom:UID" signs in UID) and token refresh, with unsigned ID tokens that name the
// user. Every refresh hands out a new refresh token and retires the old one. Requests for
// other paths go to the fallback handler.
class FakeAccountService {
public:
    explicit FakeAccountService(LocalHttpServer& server);
    // Unsets FIREBASE_AUTH_EMULATOR_HOST again.
    ~FakeAccountService();

    // Starts the server and points FIREBASE_AUTH_EMULATOR_HOST at it.
    bool start();

    void setFallback(LocalHttpServer::Handler fallback) { m_fallback = std::move(fallback); }
    // The next request of `method` ("signUp", "signInWithCustomToken" or "token") is answered
    // with this status and body instead; status 0 gets no answer at all, so that the request runs
    // into its timeout.
    void failNext(const QString& method, int status, const QByteArray& body);
    // The lifetime of the ID tokens handed out from now on.
    void setExpiresInSeconds(qint64 seconds) { m_expiresIn = QString::number(seconds); }
    // The same as the replies' text; absent: the replies give none.
    void setExpiresIn(std::optional<QString> text) { m_expiresIn = std::move(text); }

    int requestCount(const QString& method) const { return m_counts.value(method); }
    // The ID token handed out last.
    const QString& lastIdToken() const { return m_lastIdToken; }

    // An unsigned ID token naming `uid`; `serial` tells tokens of one user apart.
    static QString idToken(const QString& uid, int serial);
    static QString customToken(const QString& uid) { return QStringLiteral("custom:") + uid; }

private:
    LocalHttpServer::Response handle(const LocalHttpServer::Request& request);
    QJsonObject issue(const QString& uid);

    LocalHttpServer& m_server;
    LocalHttpServer::Handler m_fallback;
    QHash<QString, int> m_counts;
    QHash<QString, std::pair<int, QByteArray>> m_failures;
    QHash<QString, QString> m_refreshTokens; // refresh token -> uid
    std::optional<QString> m_expiresIn = QStringLiteral("3600");
    int m_serial = 0;
    QString m_lastIdToken;
};

} // namespace testsupport
