/*
 * Runs a keyring daemon for tests in its own temporary folder on a given bus: environment() points
 * the bus address and the runtime, data and home folders of a child process there, start()
 * launches the daemon with it and waits for the secrets service name to appear, and stop() ends it
 * and waits for the name to go. storeText() runs a command-line tool in the same environment. Each
 * wait is bounded by kStartMs.
 */
#include "support/PrivateSecretStore.h"

#include "support/EventLoop.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <atomic>

namespace testsupport {

namespace {
constexpr int kStartMs = 20000;
const QString kService = QStringLiteral("org.freedesktop.secrets");
} // namespace

PrivateSecretStore::PrivateSecretStore(QString busAddress) : m_busAddress(std::move(busAddress))
{
    // A process-wide counter gives each instance its own connection name, so several stores hold
    // separate connections.
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("testsupport.secret-store.%1").arg(++counter);
    m_bus = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    const QDir folder(m_folder.path());
    for (const char* sub : {"runtime", "data", "home"})
        folder.mkpath(QString::fromLatin1(sub));
    // Owner-only access, the mode the XDG base directory rules ask of XDG_RUNTIME_DIR.
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

PrivateSecretStore::~PrivateSecretStore()
{
    // Stopped while the bus connection still exists, because stop() watches the bus for the name
    // to vanish.
    stop();
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QProcessEnvironment PrivateSecretStore::environment() const
{
    const QDir folder(m_folder.path());
    // Starts from the test's own environment and overrides only these four variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    return env;
}

bool PrivateSecretStore::waitForName(bool present)
{
    // Polls, running the event loop, until the name's registration equals present: true waits for
    // it to appear, false for it to vanish.
    return waitUntil([&] { return m_bus.interface()->isServiceRegistered(kService).value() == present; }, kStartMs);
}

bool PrivateSecretStore::start()
{
    if (!m_folder.isValid() || !m_bus.isConnected())
        return false;
    // Already running: nothing to do, so start() can be called again.
    if (isRunning())
        return true;
    m_daemon.setProcessEnvironment(environment());
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    // The password unlocks the login keyring, or makes it the first time.
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                            QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted(kStartMs))
        return false;
    // The password goes on standard input; closing the channel ends that input.
    m_daemon.write("pw");
    m_daemon.closeWriteChannel();
    // Success needs the name on the bus and the process still running.
    return waitForName(true) && isRunning();
}

bool PrivateSecretStore::stop()
{
    if (!isRunning())
        return true;
    m_daemon.terminate();
    // terminate() asks the daemon to quit; kill() follows only if it has not exited within the
    // limit.
    if (!m_daemon.waitForFinished(kStartMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kStartMs);
    }
    return waitForName(false);
}

bool PrivateSecretStore::storeText(const QString& service, const QString& key, const QString& secret)
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    // Stores under attributes user=key, server=service and type=plaintext, labelled with service.
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=") + service, QStringLiteral("user"), key,
                QStringLiteral("server"), service, QStringLiteral("type"), QStringLiteral("plaintext")});
    if (!tool.waitForStarted(kStartMs))
        return false;
    // The tool reads the secret from standard input; closing the channel ends it.
    tool.write(secret.toUtf8());
    tool.closeWriteChannel();
    // Success needs the tool to finish in time, exit normally and return code 0.
    return tool.waitForFinished(kStartMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace testsupport
