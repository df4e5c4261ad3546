/*
 * Owns the shared network access manager and times posted requests itself: post() turns off Qt's
 * transfer timeout and hands the reply to a timer that restarts on each upload or download
 * progress and, if it runs out, marks the reply as timed out before aborting it.
 */
#include "foundation/URLSession.h"

#include "foundation/NetworkError.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace foundation {

namespace {

// Set only by tests; when present it replaces every request's transfer timeout.
std::optional<int> timeoutOverride;

// Qt's own transfer timeout aborts the reply, which then reads as a cancellation; this one
// marks the reply first, so that its failure reads as the timeout it is.
void watchForTimeout(QNetworkReply* reply, int timeoutMs)
{
    // A timeout of zero or less means no limit, so no timer is made.
    if (timeoutMs <= 0)
        return;
    // Parented to the reply, the timer is deleted with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        NetworkError::markTimedOut(*reply);
        reply->abort();
    });
    const auto progressed = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, progressed);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, progressed);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start();
}

} // namespace

QNetworkAccessManager* URLSession::shared()
{
    // QPointer turns null once the manager is destroyed with the application object, so a later
    // call makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QNetworkReply* URLSession::post(const QNetworkRequest& request, const QByteArray& body)
{
    QNetworkRequest sent(request);
    // Only the copy is changed; the caller's request still holds the timeout that is read below.
    sent.setTransferTimeout(0);
    QNetworkReply* reply = shared()->post(sent, body);
    watchForTimeout(reply, timeoutOverride.value_or(request.transferTimeout()));
    return reply;
}

void URLSession::setTimeoutOverrideForTesting(std::optional<int> timeoutMs)
{
    timeoutOverride = timeoutMs;
}

} // namespace foundation
