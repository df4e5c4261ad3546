#pragma once

#include "foundation/Error.h"
#include "update/AppcastItem.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace update {

class StandardUserDriver;
class UpdaterDelegate;

// Finds out whether a newer release of the application exists. It reads the feed whose address
// is the info-dictionary value "MarluneUpdateFeedURL" (no address: it never checks and reports
// nothing), over HTTPS only (plain HTTP only on 127.0.0.1), and compares the releases' versions
// with the bundle's CFBundleVersion. Each cycle ends with one delegate call, made on a worker
// thread once the feed has been fetched. Once started it also checks by itself, at most once
// per 24 hours, remembering the time of the last check in the user defaults. It downloads and
// runs nothing. Main thread only, apart from the delegate calls.
class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::hours checkInterval{24};
    static inline const QString feedURLKey = QStringLiteral("MarluneUpdateFeedURL");
    static inline const QString lastCheckTimeKey = QStringLiteral("update.lastCheckTime");

    // Neither argument is owned; the user driver must outlive the updater.
    Updater(StandardUserDriver* userDriver, UpdaterDelegate* delegate, QObject* parent = nullptr);
    // Waits for a delegate call that is running on another thread; none is made afterwards.
    ~Updater() override;

    // Begins the updater's own schedule. Checks that are asked for work without it.
    void startUpdater();
    bool isStarted() const { return m_isStarted; }

    // A silent check: the result reaches only the delegate. Ignored while a check runs.
    void checkForUpdatesInBackground();
    // A check the user asked for: the user driver shows its progress and result as well.
    void checkForUpdates();
    bool sessionInProgress() const { return m_session.has_value(); }

    // The feed address as the info dictionary gives it; absent when there is none.
    std::optional<QString> feedURLString() const;
    std::optional<QDateTime> lastUpdateCheckDate() const;
    // When the schedule checks next; absent before the start or without a feed address.
    std::optional<QDateTime> nextScheduledCheckDate() const { return m_nextScheduledCheck; }

    // Why `url` may not be used for the feed, or nothing when it may.
    static std::optional<foundation::Error> feedURLProblem(const QUrl& url);

signals:
    // A cycle has ended (on the main thread, after its delegate call).
    void sessionFinished();

private:
    struct Session {
        quint64 id = 0;
        bool showsInterface = false;
        QString currentDisplayVersion;
    };
    struct Outcome;
    struct Shared;

    void beginSession(bool userInitiated);
    void fetchFeed(const QUrl& url, const QString& currentVersion);
    void onFeedFetched(QNetworkReply* reply, const QString& currentVersion);
    void abortSoon(foundation::Error error);
    void finishSession(quint64 sessionId, const Outcome& outcome);
    void scheduleNextCheck();
    static Outcome evaluate(const QByteArray& feed, const QString& currentVersion);
    static void deliver(const std::shared_ptr<Shared>& shared, quint64 sessionId, const Outcome& outcome);

    StandardUserDriver* m_userDriver;
    std::shared_ptr<Shared> m_shared;
    QNetworkAccessManager* m_network = nullptr;
    QTimer m_scheduleTimer;
    bool m_isStarted = false;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_nextScheduledCheck;
    std::optional<Session> m_session;
    QPointer<QNetworkReply> m_reply;
    quint64 m_lastSessionId = 0;
};

} // namespace update
