#include "foundation/NetworkError.h"

#include <QNetworkReply>

namespace foundation {

namespace {
constexpr const char* kTimedOutProperty = "foundation.NetworkError.timedOut";
}

NetworkError::NetworkError(int code, const QString& description) : Error(kDomain, code, description) {}

std::optional<NetworkError> NetworkError::transportFailure(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return std::nullopt;
    if (reply.property(kTimedOutProperty).toBool())
        return timedOut();
    // Connection and proxy failures (timeouts and cancellations among them) end the transfer
    // even after a status line came in; the other codes only restate an HTTP status.
    const bool connectionFailure = error < QNetworkReply::ContentAccessDenied;
    const bool hasStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!connectionFailure && hasStatus)
        return std::nullopt;
    return NetworkError(static_cast<int>(error), reply.errorString());
}

void NetworkError::markTimedOut(QNetworkReply& reply)
{
    reply.setProperty(kTimedOutProperty, true);
}

NetworkError NetworkError::timedOut()
{
    return NetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
}

} // namespace foundation
