/*
 * Turns the account service's error replies into AuthError values whose description is a fixed
 * sentence followed by the server's code. readReply looks for a code-shaped string in three places
 * in turn: the message, then each detail's reason, then the status field. It hands the first one
 * it finds to fromServerMessage, which maps it through kKnownCodes, and codes missing from the
 * table become ServerError. fromReply wraps readReply to record the HTTP status, which isPassing
 * uses to tell server failures from refusals.
 */
#include "firebase/auth/AuthError.h"

#include "foundation/NetworkError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace firebase::auth {

namespace {

// One table row: a server code, the AuthErrorCode it maps to, and its sentence. Several server
// codes may share one AuthErrorCode and sentence.
struct KnownCode {
    const char* serverCode;
    AuthErrorCode code;
    const char* sentence; // ends before the code in parentheses
};

// Searched in order by exact match on serverCode; no server code appears twice.
constexpr KnownCode kKnownCodes[] = {
    {"INVALID_CUSTOM_TOKEN", AuthErrorCode::InvalidCustomToken, "The custom token is not valid"},
    {"MISSING_CUSTOM_TOKEN", AuthErrorCode::InvalidCustomToken, "No custom token was given"},
    {"CREDENTIAL_MISMATCH", AuthErrorCode::CustomTokenMismatch, "The custom token belongs to a different project"},
    {"API_KEY_INVALID", AuthErrorCode::InvalidAPIKey, "The project's API key is not valid"},
    {"INVALID_API_KEY", AuthErrorCode::InvalidAPIKey, "The project's API key is not valid"},
    {"PROJECT_NOT_FOUND", AuthErrorCode::ProjectNotFound, "The cloud project was not found"},
    {"CONFIGURATION_NOT_FOUND", AuthErrorCode::ProjectNotFound, "The cloud project has no account service set up"},
    {"OPERATION_NOT_ALLOWED", AuthErrorCode::OperationNotAllowed,
     "This way of signing in is not enabled for the project"},
    {"ADMIN_ONLY_OPERATION", AuthErrorCode::OperationNotAllowed,
     "This way of signing in is not enabled for the project"},
    {"PROJECT_DISABLED", AuthErrorCode::OperationNotAllowed, "The project's account service is disabled"},
    {"USER_DISABLED", AuthErrorCode::UserDisabled, "This account has been disabled"},
    {"USER_NOT_FOUND", AuthErrorCode::UserNotFound, "This account no longer exists"},
    {"TOKEN_EXPIRED", AuthErrorCode::UserTokenExpired, "The sign-in has expired; please sign in again"},
    {"INVALID_REFRESH_TOKEN", AuthErrorCode::InvalidUserToken, "The saved sign-in is no longer valid"},
    {"INVALID_ID_TOKEN", AuthErrorCode::InvalidUserToken, "The sign-in is no longer valid"},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", AuthErrorCode::TooManyRequests, "Too many requests; please try again later"},
    {"QUOTA_EXCEEDED", AuthErrorCode::TooManyRequests, "Too many requests; please try again later"},
};

// Example: ("This account has been disabled", "USER_DISABLED") gives "This account has been
// disabled (USER_DISABLED)."
QString withCode(const QString& sentence, const QString& serverCode)
{
    return sentence + QStringLiteral(" (") + serverCode + QStringLiteral(").");
}

// An upper-case letter first, then only upper-case letters, digits or underscores; empty text
// fails. This keeps free text, such as a sentence, out of the description.
bool looksLikeCode(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return pattern.match(text).hasMatch();
}

} // namespace

AuthError::AuthError(AuthErrorCode code, const QString& serverCode, const QString& description)
    : foundation::Error(kDomain, static_cast<int>(code), description), m_serverCode(serverCode)
{}

AuthError AuthError::fromServerMessage(const QString& message)
{
    // "CODE" or "CODE : detail"; only the code is kept.
    const QString serverCode = message.section(QLatin1Char(':'), 0, 0).trimmed();
    if (!looksLikeCode(serverCode))
        return AuthError(AuthErrorCode::ServerError, QString(),
                         QStringLiteral("The account service refused the request."));
    for (const KnownCode& known : kKnownCodes)
        if (serverCode == QLatin1String(known.serverCode))
            return AuthError(known.code, serverCode, withCode(QString::fromUtf8(known.sentence), serverCode));
    // A code missing from the table is still kept as serverCode, so callers can read it.
    return AuthError(AuthErrorCode::ServerError, serverCode,
                     withCode(QStringLiteral("The account service reported an error"), serverCode));
}

AuthError AuthError::fromReply(int httpStatus, const QByteArray& body)
{
    AuthError error = readReply(httpStatus, body);
    // Set after readReply, so every path through it, the generic ones included, carries the
    // status.
    error.m_httpStatus = httpStatus;
    return error;
}

bool AuthError::isPassing(const foundation::Error& error)
{
    // Any error of the network domain counts, whatever its code.
    if (error.domain() == QLatin1String(foundation::NetworkError::kDomain))
        return true;
    const auto* authError = dynamic_cast<const AuthError*>(&error);
    // Errors that came from no reply have status 0 and so do not count.
    return authError && authError->httpStatus() >= 500 && authError->httpStatus() <= 599;
}

AuthError AuthError::readReply(int httpStatus, const QByteArray& body)
{
    // An unparsable body or a missing field gives an empty object and then empty strings, which
    // fall through to the generic error at the end.
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject();
    const QString message = error.value(QStringLiteral("message")).toString();
    if (looksLikeCode(message.section(QLatin1Char(':'), 0, 0).trimmed()))
        return fromServerMessage(message);
    // A sentence such as "API key not valid. Please pass a valid API key." comes with its code
    // among the details.
    for (const QJsonValue& detail : error.value(QStringLiteral("details")).toArray()) {
        const QString reason = detail.toObject().value(QStringLiteral("reason")).toString();
        if (looksLikeCode(reason))
            return fromServerMessage(reason);
    }
    // Example: a status such as "INVALID_ARGUMENT" is not in the table, so it becomes ServerError
    // with that code.
    const QString status = error.value(QStringLiteral("status")).toString();
    if (looksLikeCode(status))
        return fromServerMessage(status);
    // Example: a 404 whose body is not JSON gives "The account service answered with HTTP status
    // 404."
    return AuthError(AuthErrorCode::ServerError, QString(),
                     QStringLiteral("The account service answered with HTTP status %1.").arg(httpStatus));
}

AuthError AuthError::notConfigured()
{
    return AuthError(AuthErrorCode::NotConfigured, QString(),
                     QStringLiteral("The cloud account service is not configured."));
}

AuthError AuthError::invalidResponse()
{
    return AuthError(AuthErrorCode::InvalidResponse, QString(),
                     QStringLiteral("The account service sent a reply that could not be read."));
}

} // namespace firebase::auth
