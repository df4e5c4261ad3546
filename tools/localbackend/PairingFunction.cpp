/*
 * Plays the pairing function as the handler of a local HTTP server. Every request goes through
 * handle, which checks path, method, the caller's ID token and then the body, in that order, and
 * answers from the code table kept by addCode and expireCode. A successful pairing emits paired
 * and returns a custom token for the paired user, made by the Auth emulator support code.
 */
#include "localbackend/PairingFunction.h"

#include "support/AuthEmulator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace localbackend {

using testsupport::LocalHttpServer;

namespace {

LocalHttpServer::Response reply(int status, const QJsonObject& body)
{
    LocalHttpServer::Response response;
    response.status = status;
    response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return response;
}

LocalHttpServer::Response failure(int status, const QString& message)
{
    return reply(status, {{QStringLiteral("error"), message}});
}

// The user an ID token names, read from its payload. Tokens of the Auth emulator are unsigned,
// so there is no signature to check; a token that names nobody is refused.
QString userOfIdToken(const QByteArray& authorization)
{
    // The prefix is matched case-sensitively. Anything else names no user.
    if (!authorization.startsWith("Bearer "))
        return {};
    // mid(7) skips "Bearer ". A JWT must split into header, payload and signature.
    const QList<QByteArray> parts = authorization.mid(7).trimmed().split('.');
    if (parts.size() != 3)
        return {};
    // The payload is base64url JSON. Bad base64 or JSON yields an empty object, and so an empty
    // user.
    const QJsonObject payload =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    const QString user = payload.value(QStringLiteral("user_id")).toString();
    // user_id is preferred and sub is the fallback. A token with neither is treated as naming
    // nobody.
    return user.isEmpty() ? payload.value(QStringLiteral("sub")).toString() : user;
}

} // namespace

PairingFunction::PairingFunction(QString projectId, QString region, QObject* parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_region(std::move(region))
{
    // The handler captures `this`. The server is a member, so it never outlives this object.
    m_server.setHandler([this](const LocalHttpServer::Request& request) { return handle(request); });
}

bool PairingFunction::start()
{
    return m_server.start();
}

QString PairingFunction::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString PairingFunction::path() const
{
    return QStringLiteral("/%1/%2/pairMacDevice").arg(m_projectId, m_region);
}

void PairingFunction::addCode(const QString& code, const QString& userId)
{
    // Re-adding an expired code makes it valid again.
    m_expired.remove(code);
    m_codes.insert(code, userId);
}

void PairingFunction::expireCode(const QString& code)
{
    m_codes.remove(code);
    // A code can be expired without ever having been added; it still answers 410.
    m_expired.insert(code);
}

LocalHttpServer::Response PairingFunction::handle(const LocalHttpServer::Request& request)
{
    // Only the URL's path is compared, so a query string does not change the match.
    if (QUrl(QString::fromUtf8(request.path)).path() != path())
        return failure(404, QStringLiteral("Not found"));
    if (request.method != "POST")
        return failure(405, QStringLiteral("Method not allowed"));
    if (userOfIdToken(request.headers.value("authorization")).isEmpty())
        return failure(401, QStringLiteral("Unauthenticated"));

    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    const QJsonValue code = body.object().value(QStringLiteral("code"));
    if (!body.isObject() || !code.isString())
        return failure(400, QStringLiteral("Missing code"));
    // Expiry is checked before lookup, so an expired code answers 410 and never 404.
    if (m_expired.contains(code.toString()))
        return failure(410, QStringLiteral("Code expired"));
    const auto user = m_codes.constFind(code.toString());
    if (user == m_codes.constEnd())
        return failure(404, QStringLiteral("Invalid code"));

    emit paired(*user);
    return reply(200, {{QStringLiteral("userId"), *user},
                       {QStringLiteral("token"), testsupport::AuthEmulator::customToken(*user)}});
}

} // namespace localbackend
