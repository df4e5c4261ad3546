#pragma once

#include "foundation/Error.h"

#include <QString>

namespace firebase::firestore {

// The database's status codes (the same numbers as gRPC's).
enum class ErrorCode {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
};

// "PERMISSION_DENIED" and so on.
QString errorCodeName(ErrorCode code);

// An error the database reported for a listener. Its description names the status and carries
// the server's message: "PERMISSION_DENIED: Missing or insufficient permissions."
class FirestoreError : public foundation::Error {
public:
    static constexpr const char* kDomain = "FirestoreErrorDomain";
    FirestoreError(ErrorCode code, const QString& message);

    ErrorCode errorCode() const { return static_cast<ErrorCode>(code()); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace firebase::firestore
