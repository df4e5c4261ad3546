#pragma once

#include "foundation/Error.h"

#include <QString>

class QByteArray;

namespace firebase::auth {

enum class AuthErrorCode {
    NotConfigured = 1,
    InvalidCustomToken,
    CustomTokenMismatch,
    InvalidAPIKey,
    ProjectNotFound,
    OperationNotAllowed,
    UserDisabled,
    UserNotFound,
    UserTokenExpired,
    InvalidUserToken,
    TooManyRequests,
    InvalidResponse,
    ServerError,
};

// A failure the account service reported, or a reply of it that could not be read. The
// description is a sentence built from the server's error code ("The custom token is not
// valid (INVALID_CUSTOM_TOKEN)."); the server's further detail is left out, since it may quote
// what the request carried.
class AuthError : public foundation::Error {
public:
    static constexpr const char* kDomain = "FirebaseAuthErrorDomain";

    AuthError(AuthErrorCode code, const QString& serverCode, const QString& description);

    // The error of an HTTP reply of the account service: its body ({"error": {"message": ...}})
    // and status.
    static AuthError fromReply(int httpStatus, const QByteArray& body);
    // The error for a server message such as "INVALID_CUSTOM_TOKEN : detail".
    static AuthError fromServerMessage(const QString& message);
    static AuthError notConfigured();
    static AuthError invalidResponse();

    AuthErrorCode errorCode() const { return static_cast<AuthErrorCode>(code()); }
    // The server's code ("INVALID_CUSTOM_TOKEN"), empty when the error is not the server's.
    const QString& serverCode() const { return m_serverCode; }
    // The HTTP status of the reply the error was read from; 0 when it came from no reply.
    int httpStatus() const { return m_httpStatus; }

    // Whether a request of the account service that failed with `error` may succeed when
    // tried again later: it did not get through (no network, a timeout) or the service failed
    // (a 5xx answer). A refusal (a 4xx answer) or a reply that could not be read is no such
    // failure.
    static bool isPassing(const foundation::Error& error);

private:
    static AuthError readReply(int httpStatus, const QByteArray& body);

    QString m_serverCode;
    int m_httpStatus = 0;
};

} // namespace firebase::auth
