/*
 * Plays the account service for tests: the constructor installs handle() as the LocalHttpServer's
 * handler, and handle() turns each request's path into a method, counts it, answers from a queued
 * failure if one is set, and otherwise serves sign-up, custom-token sign-in or token refresh.
 * issue() mints every token pair from one rising serial and records which user each refresh token
 * belongs to. start() must succeed before FIREBASE_AUTH_EMULATOR_HOST names the port; the
 * destructor unsets it.
 */
#include "support/FakeAccountService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace testsupport {

namespace {

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

LocalHttpServer::Response reply(int status, const QByteArray& body)
{
    LocalHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

LocalHttpServer::Response serverError(const QString& message)
{
    // Every error reply is status 400 with a nested object, e.g.
    // {"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}}.
    return reply(400, json({{"error", QJsonObject{{"code", 400}, {"message", message}}}}));
}

// "signUp" for /identitytoolkit.googleapis.com/v1/accounts:signUp?key=..., "token" for
// /securetoken.googleapis.com/v1/token?key=..., none for other paths.
std::optional<QString> methodOf(const QByteArray& path)
{
    // QUrl::path() drops the query, so "/securetoken.googleapis.com/v1/token?key=k" becomes
    // "/securetoken.googleapis.com/v1/token".
    const QString route = QUrl(QString::fromUtf8(path)).path();
    if (route.startsWith("/identitytoolkit.googleapis.com/v1/accounts:"))
        return route.section(':', 1);
    if (route == "/securetoken.googleapis.com/v1/token")
        return QStringLiteral("token");
    return std::nullopt;
}

} // namespace

FakeAccountService::FakeAccountService(LocalHttpServer& server) : m_server(server)
{
    // Until setFallback replaces it, unknown paths get 404 with an empty JSON object.
    m_fallback = [](const LocalHttpServer::Request&) { return reply(404, "{}"); };
    // The handler captures this, so the service must outlive any request the server still handles.
    server.setHandler([this](const LocalHttpServer::Request& request) { return handle(request); });
}

FakeAccountService::~FakeAccountService()
{
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
}

bool FakeAccountService::start()
{
    if (!m_server.start())
        return false;
    // The port is only known once listening, so the variable is set here and not in the
    // constructor.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:%1").arg(m_server.port()).toUtf8());
    return true;
}

void FakeAccountService::failNext(const QString& method, int status, const QByteArray& body)
{
    m_failures.insert(method, {status, body});
}

QString FakeAccountService::idToken(const QString& uid, int serial)
{
    const auto part = [](const QJsonObject& o) {
        // base64url without padding, the encoding of JWT parts.
        return json(o).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // Header, payload and an empty signature joined by dots, so the token ends in "."; with alg
    // "none" nothing verifies it.
    return QString::fromLatin1(part({{"alg", "none"}, {"typ", "JWT"}}) + '.' +
                               part({{"user_id", uid}, {"sub", uid}, {"serial", serial}}) + '.');
}

QJsonObject FakeAccountService::issue(const QString& uid)
{
    // Raised first, so the first token ever issued carries serial 1.
    ++m_serial;
    m_lastIdToken = idToken(uid, m_serial);
    const QString refreshToken = QStringLiteral("refresh-%1-%2").arg(uid).arg(m_serial);
    m_refreshTokens.insert(refreshToken, uid);
    QJsonObject tokens{{"idToken", m_lastIdToken}, {"refreshToken", refreshToken}};
    // With m_expiresIn unset the reply has no expiresIn key at all.
    if (m_expiresIn)
        tokens.insert("expiresIn", *m_expiresIn);
    return tokens;
}

LocalHttpServer::Response FakeAccountService::handle(const LocalHttpServer::Request& request)
{
    const auto method = methodOf(request.path);
    if (!method)
        return m_fallback(request);
    // Counted before any scripted failure, so failed requests show in requestCount too.
    m_counts[*method] += 1;
    if (m_failures.contains(*method)) {
        // take() removes the entry, so a failure applies to one request; a second failNext for the
        // same method before then replaces the first.
        const auto [status, body] = m_failures.take(*method);
        LocalHttpServer::Response failure = reply(status, body);
        // Status 0 marks the answer held: the server keeps the connection open without replying
        // until releaseHeldAnswers().
        failure.held = status == 0;
        return failure;
    }

    if (*method == "signUp") {
        // Uses the serial issue() is about to reach: at serial 2 the user is "anon-3" and its
        // tokens carry serial 3.
        const QString uid = QStringLiteral("anon-%1").arg(m_serial + 1);
        QJsonObject reply = issue(uid);
        reply.insert("localId", uid);
        return testsupport::reply(200, json(reply));
    }
    if (*method == "signInWithCustomToken") {
        const QString token = QJsonDocument::fromJson(request.body).object().value("token").toString();
        if (!token.startsWith("custom:"))
            return serverError("INVALID_CUSTOM_TOKEN");
        // "custom:alice" signs in "alice"; mid(7) skips the seven-character prefix.
        return reply(200, json(issue(token.mid(7)))); // no localId, as the real service
    }
    if (*method == "token") {
        const QUrlQuery form(QString::fromUtf8(request.body));
        const QString refreshToken = form.queryItemValue("refresh_token", QUrl::FullyDecoded);
        // The refresh token must have been issued and not used yet; take() retires it on success,
        // so replaying it gives INVALID_REFRESH_TOKEN.
        if (form.queryItemValue("grant_type") != "refresh_token" || !m_refreshTokens.contains(refreshToken))
            return serverError("INVALID_REFRESH_TOKEN");
        const QString uid = m_refreshTokens.take(refreshToken);
        const QJsonObject tokens = issue(uid);
        // The refresh reply uses snake_case keys, with the one ID token as both id_token and
        // access_token.
        QJsonObject refreshed{{"id_token", tokens["idToken"]},
                              {"access_token", tokens["idToken"]},
                              {"refresh_token", tokens["refreshToken"]},
                              {"token_type", "Bearer"},
                              {"user_id", uid}};
        if (tokens.contains("expiresIn"))
            refreshed.insert("expires_in", tokens["expiresIn"]);
        return reply(200, json(refreshed));
    }
    // A path that maps to a method but one not served here, e.g. "accounts:lookup".
    return serverError("OPERATION_NOT_ALLOWED");
}

} // namespace testsupport
