#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A D-Bus session bus of the test's own: a dbus-daemon child process listening on a socket in
// a temporary folder. It activates no services, so only what the test puts on it answers.
// Connections made through it are closed before the daemon stops.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon and waits for its address; false when it cannot start.
    bool start();
    void stop();

    // The bus's address, as DBUS_SESSION_BUS_ADDRESS would hold it.
    const QString& address() const { return m_address; }

    // A new connection to the bus, under a name unique in the process.
    QDBusConnection connect();

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connectionNames;
};

} // namespace testsupport
