#pragma once

#include "foundation/Error.h"
#include "notifications/AuthorizationOptions.h"
#include "notifications/NotificationRequest.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusPendingCall;

namespace notifications {

// Where the application asks for permission to notify and adds its notifications. It speaks to
// the desktop's notification server (org.freedesktop.Notifications) over a D-Bus connection,
// the session bus unless told otherwise. Main thread only.
//
// Nothing here waits for the server: every call is asynchronous. Without a server, or when the
// server fails a call, adding a notification does nothing.
class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    struct AuthorizationAnswer {
        bool granted = false;
        std::optional<foundation::Error> error; // present when not granted
    };

    explicit UserNotificationCenter(QDBusConnection connection, QObject* parent = nullptr);
    ~UserNotificationCenter() override;

    // The process's center, made on first use on the session bus.
    static std::shared_ptr<UserNotificationCenter> current();
    // From now on the current center is a new one speaking over `connection` (tests point it at
    // a private bus). Centers handed out before keep theirs.
    static void setCurrentConnection(const QDBusConnection& connection);
    // The next use of current() makes a new center on the session bus.
    static void resetCurrent();

    // Answers once: granted when a notification server answers on the bus, otherwise not
    // granted, with the error. The server has no notion of options; they are taken as asked.
    // The server's answer, its capabilities, is kept for the notifications that follow.
    QCoro::Task<AuthorizationAnswer> requestAuthorization(AuthorizationOptions options);

    // Shows the request's notification at once. A request whose identifier is already in use
    // replaces that notification. Requests reach the server in the order they were added. The
    // outcome is not reported.
    void add(const NotificationRequest& request);

    // The most notifications whose server ids are kept, so that a repeated identifier replaces
    // its notification; beyond it the oldest is forgotten.
    static constexpr qsizetype kMaxKeptServerIds = 256;

private slots:
    // The server's NotificationClosed signal: that notification is gone, its id is forgotten.
    void onNotificationClosed(quint32 id, quint32 reason);

private:
    QDBusPendingCall callServer(const QDBusMessage& message) const;
    void fetchCapabilities();
    void sendWaitingRequests();
    void send(const NotificationRequest& request);
    void forgetServer();
    void keepServerId(const QString& identifier, quint32 id);

    QDBusConnection m_connection;
    // What the server can do, once it has told us; unknown again when the server changes.
    std::optional<QStringList> m_capabilities;
    bool m_isFetchingCapabilities = false;
    // Requests not yet sent, in order: while the capabilities are unknown, or behind a request
    // whose identifier waits for the server's answer (the answer is the id to replace).
    QList<NotificationRequest> m_waiting;
    QSet<QString> m_identifiersInFlight;
    // Identifier of a request -> the id the server gave its notification, for notifications
    // still shown; oldest first, at most kMaxKeptServerIds.
    QList<std::pair<QString, quint32>> m_serverIds;
    // Counts changes of the server; answers from an earlier server are not trusted.
    std::uint64_t m_serverGeneration = 0;
};

} // namespace notifications
