#pragma once

#include "services/AuthService.h"
#include "services/FirestoreService.h"
#include "records/MarluneEvent.h"
#include "services/NotificationService.h"
#include "records/SharedWebhook.h"
#include "services/UpdateService.h"
#include "records/UserWebhook.h"

#include "async/Task.h"
#include "foundation/Clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The application's one observable state object, confined to the main thread. Every observed
// field has a getter, a setter and a change signal; a setter stores the value and emits the
// field's own signal only when the value differs from the stored one.
class AppState : public QObject {
    Q_OBJECT

public:
    // The waits between sign-in attempts at start-up run on `clock`.
    explicit AppState(QObject* parent = nullptr, foundation::Clock& clock = foundation::Clock::system());
    ~AppState() override;

    static constexpr const char* pairedUserIdKey = "marlune.mac.pairedUserId";

    // Observed fields, in declaration order.
    bool isReady() const { return m_isReady; }
    void setIsReady(bool value);
    bool isPaired() const { return m_isPaired; }
    void setIsPaired(bool value);
    const std::optional<QString>& pairedUserId() const { return m_pairedUserId; }
    void setPairedUserId(const std::optional<QString>& value);
    const QList<MarluneEvent>& events() const { return m_events; }
    void setEvents(const QList<MarluneEvent>& value);
    const QList<UserWebhook>& webhooks() const { return m_webhooks; }
    void setWebhooks(const QList<UserWebhook>& value);
    const QList<SharedWebhook>& sharedWebhooks() const { return m_sharedWebhooks; }
    void setSharedWebhooks(const QList<SharedWebhook>& value);
    const std::optional<QString>& selectedWebhookId() const { return m_selectedWebhookId; }
    void setSelectedWebhookId(const std::optional<QString>& value);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& value);
    bool isUpdateAvailable() const { return m_isUpdateAvailable; }
    void setIsUpdateAvailable(bool value);
    const std::optional<QString>& availableUpdateVersion() const { return m_availableUpdateVersion; }
    void setAvailableUpdateVersion(const std::optional<QString>& value);

    AuthService& authService() { return m_authService; }
    FirestoreService& firestoreService() { return m_firestoreService; }
    NotificationService& notificationService() { return m_notificationService; }

    UpdateService* updateService() const { return m_updateService.get(); }
    void setUpdateService(std::shared_ptr<UpdateService> value);

    // Handles of the listener tasks; equal only when they are the same task.
    const std::optional<async::Task>& eventsTask() const { return m_eventsTask; }
    void setEventsTask(const std::optional<async::Task>& value);
    const std::optional<async::Task>& webhooksTask() const { return m_webhooksTask; }
    void setWebhooksTask(const std::optional<async::Task>& value);
    const std::optional<async::Task>& sharedWebhooksTask() const { return m_sharedWebhooksTask; }
    void setSharedWebhooksTask(const std::optional<async::Task>& value);

    bool isInitialized() const { return m_isInitialized; }
    void setIsInitialized(bool value);
    bool hasReceivedInitialEventSnapshot() const { return m_hasReceivedInitialEventSnapshot; }
    void setHasReceivedInitialEventSnapshot(bool value);

    // Start-up: runs once per process; later calls return at once. A sign-in that fails for a
    // passing reason is tried again until it succeeds; a refused one ends it.
    QCoro::Task<void> initialize();
    // Forgets the pairing and stops every listener; the account stays signed in.
    void disconnect();

    // The current webhook: the selected one (own before shared), or without a selection the
    // first own webhook, else the first shared one; none when the selection names no webhook.
    // Decided again whenever the selection or either list is written; currentWebhookChanged
    // tells when its identifier or its icon changed, and nothing else.
    struct CurrentWebhook {
        QString webhookId;
        QString iconName;
        bool operator==(const CurrentWebhook&) const = default;
    };
    const std::optional<CurrentWebhook>& currentWebhook() const { return m_currentWebhook; }

    // Derived values. The address and the symbol are those of the current webhook.
    QList<MarluneEvent> filteredEvents() const;
    std::optional<QString> webhookURL() const;
    QString menuBarIconName() const;
    QString appName() const;
    QString appVersion() const;

    // Listener tasks. Each start cancels the running task of its kind and replaces it; the new
    // task's body runs later on the main thread.
    void startListeningToWebhooks(const QString& userId);
    void startListeningToSharedWebhooks(const QString& userId);
    void restartEventsListener();
    void startListeningToEvents(const QStringList& webhookIds, const QStringList& sharedWebhookIds);

private:
    // What the events update needs of the list it replaces to tell fresh events.
    struct PreviousEvents {
        QSet<QString> keys; // event keys, in normal form C, and those of a baseline
        qsizetype count = 0;
        firebase::firestore::Timestamp newest; // of its events, when there are any
        firebase::firestore::Timestamp oldest;
        // The webhooks that the queries of the task that delivered it covered, in normal form
        // C; none when no events task has delivered a list since start-up or Disconnect.
        std::optional<QSet<QString>> webhookIds;
    };
    // New-event notifications. The events update, run by the events task for every list it
    // receives: replaces `events` and notifies the events that are fresh.
    // Events of `baseline` are shown as they come, never notified.
    void applyEventsUpdate(const QList<MarluneEvent>& events, const QList<MarluneEvent>& baseline = {});
    // Its second half, given the list held before.
    void notifyNewEvents(const QList<MarluneEvent>& events, const PreviousEvents& previous);
    // Whether `event` of a new list is fresh. A later list of an events task notifies the
    // events that were not in the list before; where that list was full, only those newer than
    // its oldest event, since a deletion brings older events back into a full list. The first
    // list of a task that replaces one notifies only the events newer than the newest of the
    // list it replaces, of a webhook that list's queries covered: the rest may be old events
    // that the new queries merely show.
    static bool isFresh(const MarluneEvent& event, const PreviousEvents& previous, bool isFirstListOfTask);
    // The name a notification shows for a webhook: own before shared, "Standard" as "Default".
    std::optional<QString> notificationWebhookName(const QString& webhookId) const;
    // Lets tests run the events update without an events task.
    friend class AppStateTestAccess;

public:
    // Pairing with a code from the phone; throws what the pairing call or the sign-in throws.
    QCoro::Task<void> pair(QString code);

    // Updates. setupUpdateService runs once, during construction. handleUpdateStateChange is
    // the state object's side of the update service's callback: safe from any thread, it
    // leaves the writes to a task on the main thread and does nothing once `state` is gone.
    void setupUpdateService();
    static void handleUpdateStateChange(const QPointer<AppState>& state, bool available,
                                        std::optional<QString> version);

signals:
    void isReadyChanged();
    void isPairedChanged();
    void pairedUserIdChanged();
    void eventsChanged();
    void webhooksChanged();
    void sharedWebhooksChanged();
    void selectedWebhookIdChanged();
    void errorMessageChanged();
    void isUpdateAvailableChanged();
    void availableUpdateVersionChanged();
    void updateServiceChanged();
    void eventsTaskChanged();
    void webhooksTaskChanged();
    void sharedWebhooksTaskChanged();
    void isInitializedChanged();
    void hasReceivedInitialEventSnapshotChanged();
    void currentWebhookChanged();

private:
    void updateCurrentWebhook();

    // Bodies of the listener tasks. They hold the state object only weakly and read their
    // stream until it ends or their task is cancelled.
    static QCoro::Task<void> runWebhooksTask(async::Task task, QPointer<AppState> self, QString userId);
    static QCoro::Task<void> runSharedWebhooksTask(async::Task task, QPointer<AppState> self, QString userId);
    static QCoro::Task<void> runEventsTask(async::Task task, QPointer<AppState> self, QString userId,
                                           QStringList webhookIds, QStringList sharedWebhookIds);
    // `apply` takes a result's list, or its list and its baseline.
    template <typename T, typename Apply>
    static QCoro::Task<void> consume(async::Task task, QPointer<AppState> self, FirestoreService::Stream<T> stream,
                                     Apply apply);
    void applyWebhooks(const QList<UserWebhook>& webhooks);
    void applySharedWebhooks(const QList<SharedWebhook>& webhooks);

    bool m_isReady = false;
    bool m_isPaired = false;
    std::optional<QString> m_pairedUserId;
    QList<MarluneEvent> m_events;
    QList<UserWebhook> m_webhooks;
    QList<SharedWebhook> m_sharedWebhooks;
    std::optional<QString> m_selectedWebhookId;
    std::optional<QString> m_errorMessage;
    bool m_isUpdateAvailable = false;
    std::optional<QString> m_availableUpdateVersion;
    std::optional<CurrentWebhook> m_currentWebhook;
    AuthService m_authService;
    FirestoreService m_firestoreService;
    NotificationService m_notificationService;
    std::shared_ptr<UpdateService> m_updateService;
    std::optional<async::Task> m_eventsTask;
    std::optional<async::Task> m_webhooksTask;
    std::optional<async::Task> m_sharedWebhooksTask;
    bool m_isInitialized = false;
    bool m_hasReceivedInitialEventSnapshot = false;
    // The webhooks covered by the queries of the running events task, and of the task that
    // delivered `events` (none when none has since start-up or Disconnect); in normal form C.
    QSet<QString> m_eventsTaskWebhookIds;
    std::optional<QSet<QString>> m_eventsListWebhookIds;
    foundation::Clock& m_clock;
};
