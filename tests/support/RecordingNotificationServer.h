#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace testsupport {

// A desktop notification server (org.freedesktop.Notifications) for tests, on the bus
// connection it is given. It records every Notify call and answers as a server would: a new id
// for each notification, the same id for one that replaces another.
class RecordingNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct NotifyCall {
        QString appName;
        quint32 replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 expireTimeout = 0;
        quint32 answeredId = 0; // the id the server gave the notification
    };

    explicit RecordingNotificationServer(QDBusConnection connection, QObject* parent = nullptr);
    ~RecordingNotificationServer() override;

    // Takes the service name and offers the server's object; false when either fails.
    bool start();
    // Gives both up again, as a server that quits.
    void stop();

    // What GetCapabilities answers; "body" and "body-markup" unless told otherwise.
    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }
    // While set, Notify calls are recorded but answered only by releaseHeldReplies().
    void setHoldsNotifyReplies(bool holds) { m_holdsNotifyReplies = holds; }
    // While set, GetCapabilities calls (the permission request) are answered only by
    // releaseHeldReplies().
    void setHoldsCapabilityReplies(bool holds) { m_holdsCapabilityReplies = holds; }
    void releaseHeldReplies();
    // Closes a notification as the server does when the user dismisses it or it expires:
    // NotificationClosed goes out with its id and the reason (1 expired, 2 dismissed).
    void closeNotification(quint32 id, quint32 reason = 2);

    const QList<NotifyCall>& notifyCalls() const { return m_notifyCalls; }
    int capabilityRequests() const { return m_capabilityRequests; }

public slots:
    // The interface of org.freedesktop.Notifications.
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE quint32 Notify(const QString& app_name, quint32 replaces_id, const QString& app_icon,
                                const QString& summary, const QString& body, const QStringList& actions,
                                const QVariantMap& hints, qint32 expire_timeout);
    // Answered with NotificationClosed, reason 3 (closed by a call).
    Q_SCRIPTABLE void CloseNotification(quint32 id);
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

signals:
    void notifyReceived();
    void capabilitiesRequested();

private:
    QDBusConnection m_connection;
    bool m_isRegistered = false;
    QStringList m_capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    bool m_holdsNotifyReplies = false;
    bool m_holdsCapabilityReplies = false;
    QList<QDBusMessage> m_heldReplies;
    QList<NotifyCall> m_notifyCalls;
    int m_capabilityRequests = 0;
    quint32 m_lastId = 0;
};

} // namespace testsupport
