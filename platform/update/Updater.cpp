/*
 * Checks a release feed for a version newer than the running one, and reports the result to a
 * delegate and, for checks the user asked for, through the user driver. Each check is a session:
 * beginSession validates the address and version, fetchFeed sends the request with size and
 * redirect guards, and onFeedFetched either turns a network failure into an outcome or passes the
 * body to a worker thread for evaluate. deliver then calls the delegate under the shared lock and
 * queues finishSession back on the updater's thread. The shared block lets worker tasks see that
 * the updater is gone, and session ids let finishSession drop outcomes that no longer match. A
 * single-shot timer, rearmed after each begin and finish, drives the scheduled checks.
 */
#include "update/Updater.h"

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "update/Appcast.h"
#include "update/StandardUserDriver.h"
#include "update/UpdaterDelegate.h"
#include "update/UpdaterError.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRecursiveMutex>
#include <QThreadPool>

using foundation::Bundle;
using foundation::UserDefaults;

namespace update {

namespace {

// Passed to setTransferTimeout, so a transfer that makes no progress for 60 seconds is aborted and
// ends as a network failure.
constexpr int feedTimeoutMs = 60'000;

QString nonEmptyInfoString(const QString& key)
{
    const auto value = Bundle::main().stringForInfoDictionaryKey(key);
    // A missing key and a value of only whitespace both give an empty string, which callers treat
    // as absent.
    return value ? value->trimmed() : QString();
}

} // namespace

// Found carries `item`; NoUpdate and Aborted carry `error`. deliver and finishSession dereference
// the one that matches `kind` without checking.
struct Updater::Outcome {
    enum Kind { Found, NoUpdate, Aborted };
    Kind kind = Aborted;
    std::optional<AppcastItem> item;
    std::optional<foundation::Error> error;
};

// What delegate calls made from worker threads need. The lock makes destruction wait for a
// call in progress, and none starts once the updater has cleared both pointers. It is
// recursive so that a delegate may destroy the updater from a call made on the main thread.
struct Updater::Shared {
    QRecursiveMutex mutex;
    UpdaterDelegate* delegate = nullptr;
    Updater* owner = nullptr;
};

Updater::Updater(StandardUserDriver* userDriver, UpdaterDelegate* delegate, QObject* parent)
    : QObject(parent), m_userDriver(userDriver), m_shared(std::make_shared<Shared>())
{
    m_shared->delegate = delegate;
    // Lets deliver queue finishSession on this object until the destructor clears it.
    m_shared->owner = this;
    // Single shot, because scheduleNextCheck rearms it after every session.
    m_scheduleTimer.setSingleShot(true);
    m_scheduleTimer.setTimerType(Qt::CoarseTimer);
    // A timer firing while a session runs is absorbed by beginSession, and the next finish
    // reschedules.
    connect(&m_scheduleTimer, &QTimer::timeout, this, [this] { beginSession(false); });
}

Updater::~Updater()
{
    {
        // Taking the lock waits for any deliver running on a worker. After both pointers are
        // cleared, a later deliver neither calls the delegate nor queues finishSession.
        QMutexLocker lock(&m_shared->mutex);
        m_shared->delegate = nullptr;
        m_shared->owner = nullptr;
    }
    if (m_reply) {
        // Disconnecting first keeps any signal the reply emits while it is deleted from reaching
        // onFeedFetched on this half-destroyed object.
        disconnect(m_reply, nullptr, this, nullptr);
        delete m_reply.data();
    }
}

void Updater::startUpdater()
{
    // A second call does nothing, so m_startedAt keeps the time of the first start.
    if (m_isStarted)
        return;
    m_isStarted = true;
    // Used as the schedule's base while no last-check date is stored.
    m_startedAt = QDateTime::currentDateTimeUtc();
    scheduleNextCheck();
}

void Updater::checkForUpdatesInBackground()
{
    beginSession(false);
}

void Updater::checkForUpdates()
{
    beginSession(true);
}

std::optional<QString> Updater::feedURLString() const
{
    const QString address = nonEmptyInfoString(feedURLKey);
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

std::optional<QDateTime> Updater::lastUpdateCheckDate() const
{
    // Written by beginSession in ISO form with milliseconds. Text that does not parse counts as
    // never checked.
    const auto stored = UserDefaults::standard().string(lastCheckTimeKey);
    if (!stored)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<foundation::Error> Updater::feedURLProblem(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return UpdaterError::make(UpdaterError::InvalidFeedURL,
                                  tr("The update feed address is not a valid web address."));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    // Plain HTTP only where nothing leaves the machine.
    if (scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"))
        return std::nullopt;
    return UpdaterError::make(UpdaterError::InsecureFeedURL, tr("The update feed address must use HTTPS."));
}

void Updater::beginSession(bool userInitiated)
{
    // The driver's callback turns off the interface for the session it was shown for, and only
    // while that session is still current, so a late callback cannot hide a newer session's
    // result.
    auto showChecking = [this](quint64 id) {
        m_userDriver->showCheckingForUpdates([self = QPointer<Updater>(this), id] {
            if (self && self->m_session && self->m_session->id == id)
                self->m_session->showsInterface = false;
        });
    };
    // While a session runs, a user request upgrades a silent session to a visible one. Any further
    // request, or a background one, does nothing.
    if (m_session) {
        if (userInitiated && !m_session->showsInterface) {
            m_session->showsInterface = true;
            showChecking(m_session->id);
        }
        return;
    }
    const std::optional<QString> address = feedURLString();
    // Without an address no session starts and no delegate call is made.
    if (!address)
        return;

    const QString build = nonEmptyInfoString(QStringLiteral("CFBundleVersion"));
    const QString shortVersion = nonEmptyInfoString(QStringLiteral("CFBundleShortVersionString"));
    // The comparison prefers the build number and the display prefers the short version. For
    // example, build "412" and short "2.3" compare as "412" and show "2.3". If one of them is
    // empty, the other fills both roles.
    const QString currentVersion = build.isEmpty() ? shortVersion : build;
    m_session = Session{++m_lastSessionId, userInitiated, shortVersion.isEmpty() ? build : shortVersion};
    if (userInitiated)
        showChecking(m_session->id);
    // The time is recorded before validation, so a bad address or missing version still counts as
    // a check and is not retried before the interval.
    UserDefaults::standard().setString(lastCheckTimeKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // Reads the date just stored, so the next scheduled check moves to a full interval from now.
    scheduleNextCheck();

    const QUrl url(*address, QUrl::StrictMode);
    if (auto problem = feedURLProblem(url)) {
        // Deferred, so the delegate call and finishSession never run inside the caller of
        // beginSession.
        abortSoon(*problem);
        return;
    }
    if (currentVersion.isEmpty()) {
        abortSoon(UpdaterError::make(UpdaterError::MissingApplicationVersion,
                                     tr("The application's version is unknown, so it cannot look for updates.")));
        return;
    }
    fetchFeed(url, currentVersion);
}

void Updater::fetchFeed(const QUrl& url, const QString& currentVersion)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // With this policy each redirect waits until redirectAllowed is emitted, which only the
    // handler below does.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(feedTimeoutMs);
    request.setRawHeader("Accept", "application/rss+xml, application/xml;q=0.9, text/xml;q=0.8");
    // Bundle name, a slash, and the short version. Either part may be empty.
    const QString agent = nonEmptyInfoString(QStringLiteral("CFBundleName")) + QLatin1Char('/') +
                          nonEmptyInfoString(QStringLiteral("CFBundleShortVersionString"));
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);

    QNetworkReply* reply = m_network->get(request);
    // Tracked so that the destructor can delete a reply still in flight.
    m_reply = reply;
    // A feed larger than a feed can be is refused as soon as that shows: by its declared
    // length, or by what has arrived so far, so it is never held whole.
    const auto refuseIfTooLarge = [reply] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // Nothing reads the reply until it finishes, so bytesAvailable is everything that has
        // arrived so far.
        if ((declared.isValid() && declared.toLongLong() > Appcast::maximumSize) ||
            reply->bytesAvailable() > Appcast::maximumSize) {
            // abort() also sets an error on the reply. The property lets onFeedFetched report the
            // size rather than a cancelled transfer.
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, refuseIfTooLarge);
    connect(reply, &QIODevice::readyRead, this, refuseIfTooLarge);
    // A redirect must meet the same rule as the address itself.
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& target) {
        if (feedURLProblem(target)) {
            reply->setProperty("insecureRedirect", true);
            reply->abort();
            return;
        }
        emit reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, currentVersion] { onFeedFetched(reply, currentVersion); });
}

void Updater::onFeedFetched(QNetworkReply* reply, const QString& currentVersion)
{
    // deleteLater rather than delete, because this runs from the reply's own finished signal.
    reply->deleteLater();
    if (m_reply == reply)
        m_reply = nullptr;
    // A reply that finishes with no session current is dropped.
    if (!m_session)
        return;
    const quint64 id = m_session->id;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<foundation::Error> failure;
    // The markers are tested first, because their aborts also leave an error. The HTTP status
    // comes before the generic error so that, for example, a 404 is reported as "HTTP status 404".
    // With no HTTP response the status is invalid and the reply's error text is used.
    if (reply->property("tooLarge").toBool()) {
        failure = UpdaterError::make(UpdaterError::FeedTooLarge,
                                     tr("The update feed is larger than %1 bytes.").arg(Appcast::maximumSize));
    } else if (reply->property("insecureRedirect").toBool()) {
        failure = UpdaterError::make(UpdaterError::InsecureFeedURL,
                                     tr("The update feed redirected to an address that is not secure."));
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        failure = UpdaterError::make(UpdaterError::NetworkFailure,
                                     tr("The update feed could not be loaded (HTTP status %1).").arg(status.toInt()));
    } else if (reply->error() != QNetworkReply::NoError) {
        failure = UpdaterError::make(UpdaterError::NetworkFailure,
                                     tr("The update feed could not be loaded: %1").arg(reply->errorString()));
    }
    if (failure) {
        deliver(m_shared, id, Outcome{Outcome::Aborted, std::nullopt, failure});
        return;
    }
    // Reading the feed and telling the delegate happen on a worker thread.
    QThreadPool::globalInstance()->start([shared = m_shared, id, feed = reply->readAll(), currentVersion] {
        deliver(shared, id, evaluate(feed, currentVersion));
    });
}

Updater::Outcome Updater::evaluate(const QByteArray& feed, const QString& currentVersion)
{
    // Runs on a worker thread. Parse failures arrive as foundation::Error and become Aborted.
    // NoUpdate also carries an error so the delegate has words for it.
    try {
        const Appcast appcast = Appcast::parse(feed);
        if (auto item = appcast.newestItemNewerThan(currentVersion))
            return Outcome{Outcome::Found, std::move(item), std::nullopt};
        return Outcome{Outcome::NoUpdate, std::nullopt,
                       UpdaterError::make(UpdaterError::NoUpdate, tr("No newer version is available."))};
    } catch (const foundation::Error& error) {
        return Outcome{Outcome::Aborted, std::nullopt, error};
    }
}

void Updater::abortSoon(foundation::Error error)
{
    // The id is captured now. With `this` as the context, the call is dropped if the updater is
    // destroyed first.
    QTimer::singleShot(0, this, [shared = m_shared, id = m_session->id, error = std::move(error)] {
        deliver(shared, id, Outcome{Outcome::Aborted, std::nullopt, error});
    });
}

void Updater::deliver(const std::shared_ptr<Shared>& shared, quint64 sessionId, const Outcome& outcome)
{
    // The lock is held through the delegate call, which makes calls one at a time and makes the
    // destructor wait for them.
    QMutexLocker lock(&shared->mutex);
    if (UpdaterDelegate* delegate = shared->delegate) {
        switch (outcome.kind) {
        case Outcome::Found: delegate->handleUpdateFound(*outcome.item); break;
        case Outcome::NoUpdate: delegate->handleNoUpdateFound(*outcome.error); break;
        case Outcome::Aborted: delegate->handleUpdateAborted(*outcome.error); break;
        }
    }
    // owner is read under the same lock the destructor uses. The queued call runs finishSession on
    // the updater's thread after the delegate returns, and Qt discards it if owner is deleted
    // before it runs.
    if (Updater* owner = shared->owner)
        QMetaObject::invokeMethod(
            owner, [owner, sessionId, outcome] { owner->finishSession(sessionId, outcome); }, Qt::QueuedConnection);
}

void Updater::finishSession(quint64 sessionId, const Outcome& outcome)
{
    // An outcome whose session is no longer current is ignored.
    if (!m_session || m_session->id != sessionId)
        return;
    // The session is copied and cleared before the driver is called, so a check started from the
    // driver finds no session in progress.
    const Session session = *m_session;
    m_session.reset();
    if (session.showsInterface) {
        switch (outcome.kind) {
        case Outcome::Found: m_userDriver->showUpdateFound(*outcome.item, session.currentDisplayVersion); break;
        case Outcome::NoUpdate: m_userDriver->showUpToDate(session.currentDisplayVersion); break;
        case Outcome::Aborted: m_userDriver->showUpdaterError(*outcome.error); break;
        }
    }
    // Reschedules from the date recorded when this session began.
    scheduleNextCheck();
    emit sessionFinished();
}

void Updater::scheduleNextCheck()
{
    if (!m_isStarted)
        return;
    // Removing the address stops the schedule and clears the reported next date.
    if (!feedURLString()) {
        m_scheduleTimer.stop();
        m_nextScheduledCheck.reset();
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Never checked: a full interval from the start. A last check in the future (the clock was
    // set back) counts as now.
    QDateTime base = lastUpdateCheckDate().value_or(m_startedAt);
    if (base > now)
        base = now;
    // For example, a last check at 10:00 UTC gives 10:00 the next day.
    const QDateTime next = base.addSecs(std::chrono::duration_cast<std::chrono::seconds>(checkInterval).count());
    m_nextScheduledCheck = next;
    // base is never later than now, so the delay lies between 0 and 86,400,000 ms, which fits an
    // int. An overdue check fires at once.
    m_scheduleTimer.start(static_cast<int>(std::max<qint64>(0, now.msecsTo(next))));
}

} // namespace update
