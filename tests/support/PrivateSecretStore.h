#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// The desktop's secret store for tests: GNOME Keyring's Secret Service (org.freedesktop.secrets)
// on a bus the test gives, with its own runtime and data folders and its login keyring unlocked
// with a fixed password. It can stop and start again over the same keyring, as a store that is
// not up yet, goes away and comes back. The bus must not start the service on demand (a
// PrivateSessionBus does not), or asking for it would bring it back on its own.
class PrivateSecretStore {
public:
    explicit PrivateSecretStore(QString busAddress);
    ~PrivateSecretStore();

    PrivateSecretStore(const PrivateSecretStore&) = delete;
    PrivateSecretStore& operator=(const PrivateSecretStore&) = delete;

    // Starts the store and waits until it answers on the bus; false when it does not.
    bool start();
    // Stops it and waits until it has left the bus.
    bool stop();
    bool isRunning() const { return m_daemon.state() != QProcess::NotRunning; }

    // Stores a text secret as QtKeychain files one for `service` and `key` (the Secret
    // Service attributes user, server and type), through a process of its own, so that the
    // calling process opens no connection to the store of its own.
    bool storeText(const QString& service, const QString& key, const QString& secret);

private:
    bool waitForName(bool present);
    QProcessEnvironment environment() const;

    QString m_busAddress;
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QDBusConnection m_bus{QString()};
    QString m_connectionName;
};

} // namespace testsupport
