/*
 * Turns status codes into their upper-case names and builds each error's description from that
 * name and the server's message. The bare message is kept apart for message().
 */
#include "firebase/firestore/FirestoreError.h"

namespace firebase::firestore {

QString errorCodeName(ErrorCode code)
{
    // Each enumerator has its case. The return after the switch covers a number cast into
    // ErrorCode that names none of them: static_cast<ErrorCode>(42) gives "UNKNOWN".
    switch (code) {
    case ErrorCode::Ok: return QStringLiteral("OK");
    case ErrorCode::Cancelled: return QStringLiteral("CANCELLED");
    case ErrorCode::Unknown: return QStringLiteral("UNKNOWN");
    case ErrorCode::InvalidArgument: return QStringLiteral("INVALID_ARGUMENT");
    case ErrorCode::DeadlineExceeded: return QStringLiteral("DEADLINE_EXCEEDED");
    case ErrorCode::NotFound: return QStringLiteral("NOT_FOUND");
    case ErrorCode::AlreadyExists: return QStringLiteral("ALREADY_EXISTS");
    case ErrorCode::PermissionDenied: return QStringLiteral("PERMISSION_DENIED");
    case ErrorCode::ResourceExhausted: return QStringLiteral("RESOURCE_EXHAUSTED");
    case ErrorCode::FailedPrecondition: return QStringLiteral("FAILED_PRECONDITION");
    case ErrorCode::Aborted: return QStringLiteral("ABORTED");
    case ErrorCode::OutOfRange: return QStringLiteral("OUT_OF_RANGE");
    case ErrorCode::Unimplemented: return QStringLiteral("UNIMPLEMENTED");
    case ErrorCode::Internal: return QStringLiteral("INTERNAL");
    case ErrorCode::Unavailable: return QStringLiteral("UNAVAILABLE");
    case ErrorCode::DataLoss: return QStringLiteral("DATA_LOSS");
    case ErrorCode::Unauthenticated: return QStringLiteral("UNAUTHENTICATED");
    }
    return QStringLiteral("UNKNOWN");
}

namespace {
QString describe(ErrorCode code, const QString& message)
{
    const QString name = errorCodeName(code);
    // An empty message gives the name alone, "ABORTED". Otherwise the two are joined: "ABORTED"
    // and "busy" give "ABORTED: busy".
    return message.isEmpty() ? name : name + QStringLiteral(": ") + message;
}
} // namespace

// The code goes to the base as an int under kDomain, and errorCode() casts it back. m_message
// keeps the text without the status prefix.
FirestoreError::FirestoreError(ErrorCode code, const QString& message)
    : foundation::Error(kDomain, static_cast<int>(code), describe(code, message)), m_message(message)
{}

} // namespace firebase::firestore
