/*
 * Exports the object's scriptable slots at the notifications path and takes the service name on
 * the given connection, so calls on that bus reach the slots here. Notify and GetCapabilities
 * answer at once, or, while holding, build their reply from the current message and keep it until
 * releaseHeldReplies sends it. closeNotification sends NotificationClosed from the same path. The
 * destructor gives everything up through stop.
 */
#include "support/RecordingNotificationServer.h"

namespace testsupport {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

RecordingNotificationServer::RecordingNotificationServer(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection))
{}

RecordingNotificationServer::~RecordingNotificationServer()
{
    stop();
}

bool RecordingNotificationServer::start()
{
    if (m_isRegistered)
        return true;
    // The object goes first, then the name; when the name fails, the object is removed again so
    // that a later start begins from nothing registered.
    if (!m_connection.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!m_connection.registerService(kService)) {
        m_connection.unregisterObject(kPath);
        return false;
    }
    m_isRegistered = true;
    return true;
}

void RecordingNotificationServer::stop()
{
    if (!m_isRegistered)
        return;
    // The name goes before the object, the reverse of start.
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
    m_isRegistered = false;
}

void RecordingNotificationServer::releaseHeldReplies()
{
    // The list is emptied as it is taken, and replies go out in the order the calls came.
    const QList<QDBusMessage> replies = std::exchange(m_heldReplies, {});
    for (const QDBusMessage& reply : replies)
        m_connection.send(reply);
}

QStringList RecordingNotificationServer::GetCapabilities()
{
    ++m_capabilityRequests;
    if (m_holdsCapabilityReplies) {
        // With a delayed reply QtDBus drops the return value; the reply made here holds the
        // capabilities as they are now and goes out only from releaseHeldReplies.
        setDelayedReply(true);
        m_heldReplies.append(message().createReply(QVariant::fromValue(m_capabilities)));
    }
    emit capabilitiesRequested();
    return m_capabilities;
}

quint32 RecordingNotificationServer::Notify(const QString& app_name, quint32 replaces_id, const QString& app_icon,
                                            const QString& summary, const QString& body, const QStringList& actions,
                                            const QVariantMap& hints, qint32 expire_timeout)
{
    // A nonzero replaces_id is answered with itself and leaves the counter alone; otherwise the
    // counter rises first, so calls with 0, 0 and 1 are answered 1, 2 and 1.
    const quint32 id = replaces_id != 0 ? replaces_id : ++m_lastId;
    // The call is recorded before notifyReceived goes out, so a handler of that signal already
    // finds it.
    m_notifyCalls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    if (m_holdsNotifyReplies) {
        setDelayedReply(true);
        m_heldReplies.append(message().createReply(QVariant::fromValue(id)));
    }
    emit notifyReceived();
    return id;
}

void RecordingNotificationServer::closeNotification(quint32 id, quint32 reason)
{
    // The signal's interface is the service name, which is also the interface name of the
    // notification specification.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_connection.send(signal);
}

void RecordingNotificationServer::CloseNotification(quint32 id)
{
    closeNotification(id, 3);
}

// QtDBus sends the out parameters after the return value, so the reply reads name, vendor,
// version, specification version.
QString RecordingNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& spec_version)
{
    vendor = QStringLiteral("testsupport");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("RecordingNotificationServer");
}

} // namespace testsupport
