#pragma once

#include <QByteArray>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace foundation {

// The process's one network access manager, shared by every request the application and its
// platform layers make. It lives on the main thread and goes away with the application object.
//
// Requests sent through post() keep their own timeout: the request's transfer timeout is the
// longest the transfer may go without progress, and a request that runs into it fails as a
// timeout (NetworkError::transportFailure tells it apart from a cancellation).
class URLSession {
public:
    static QNetworkAccessManager* shared();

    // Posts `body` on the shared manager. The caller owns the reply.
    static QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);

    // Tests: every timeout of post() is this long instead of the request's; none undoes it.
    static void setTimeoutOverrideForTesting(std::optional<int> timeoutMs);
};

} // namespace foundation
