#pragma once

#include "foundation/Error.h"

#include <optional>

class QNetworkReply;

namespace foundation {

// A request that failed on its way: no connection, a timeout, a broken secure connection, a
// cancelled transfer. Its code is Qt's QNetworkReply::NetworkError and its description Qt's
// own text, except for a request that ran out of time: TimeoutError, "The request timed out.".
// A reply that carries an HTTP status is no such failure, whatever the status.
class NetworkError : public Error {
public:
    static constexpr const char* kDomain = "NetworkErrorDomain";
    NetworkError(int code, const QString& description);

    // The transport failure of a finished reply, or none when the reply came back as an HTTP
    // response (any status) or without error.
    static std::optional<NetworkError> transportFailure(const QNetworkReply& reply);

    // Marks a reply that is about to be aborted because it ran out of time, so that its
    // failure reads as a timeout rather than as a cancellation.
    static void markTimedOut(QNetworkReply& reply);
    static NetworkError timedOut();
};

} // namespace foundation
