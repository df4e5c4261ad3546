#pragma once

#include "support/PrivateSessionBus.h"
#include "support/RecordingNotificationServer.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace testsupport {

// A private session bus with a recording notification server on it, and the current
// notification center talking over that bus for as long as this object lives.
class PrivateNotificationServer {
public:
    PrivateNotificationServer();
    ~PrivateNotificationServer();

    PrivateNotificationServer(const PrivateNotificationServer&) = delete;
    PrivateNotificationServer& operator=(const PrivateNotificationServer&) = delete;

    // Starts the bus, the server (unless told not to) and points the current center at the
    // bus; false when any of it fails.
    bool start(bool withServer = true);

    PrivateSessionBus& bus() { return m_bus; }
    RecordingNotificationServer& server() { return *m_server; }
    // The connection the current center talks over.
    const QDBusConnection& centerConnection() const { return m_centerConnection; }

    // Waits until the server has recorded a Notify call whose summary is `summary`; true when it
    // came. Notifications reach the server in the order they were added, so a marker added
    // last shows that everything added before it has arrived.
    bool waitForSummary(const QString& summary);
    // The summaries recorded before the first one equal to `summary`, in order.
    QStringList summariesBefore(const QString& summary) const;

private:
    PrivateSessionBus m_bus;
    std::unique_ptr<RecordingNotificationServer> m_server;
    QDBusConnection m_centerConnection{QString()};
};

} // namespace testsupport
