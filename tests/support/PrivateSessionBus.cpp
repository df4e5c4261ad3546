/*
 * Writes a bus configuration into the temporary folder, runs dbus-daemon on it as a child process
 * and takes the address the daemon prints on its first line of output. A non-empty address is the
 * sign that the bus runs, so start does nothing once it has one, and stop clears it. Stop closes
 * every connection handed out by connect before it ends the daemon, and the destructor calls stop.
 */
#include "support/PrivateSessionBus.h"

#include <QFile>

#include <atomic>

namespace testsupport {

namespace {

// The limit for each wait: the start, each read of the address, and the terminate and kill waits
// in stop.
constexpr int kStartTimeoutMs = 10000;

// A session bus that lets everyone talk to everyone, with no service folders (nothing is
// started on demand) and its socket in `folder`.
QByteArray configuration(const QString& folder)
{
    // With unix:dir the daemon picks a socket name of its own inside folder; the address it prints
    // names that socket.
    return QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir=") +
           folder.toUtf8() +
           QByteArrayLiteral("</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
}

} // namespace

PrivateSessionBus::PrivateSessionBus() = default;

PrivateSessionBus::~PrivateSessionBus()
{
    stop();
}

bool PrivateSessionBus::start()
{
    // A second call while the bus runs keeps the running daemon.
    if (!m_address.isEmpty())
        return true;
    // An invalid QTemporaryDir means the folder could not be made, so there is nowhere to put the
    // configuration or the socket.
    if (!m_folder.isValid())
        return false;
    const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration(m_folder.path())) < 0)
        return false;
    config.close();

    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // --print-address=1 writes the address to standard output, which is read below; --nofork keeps
    // the daemon as the process QProcess watches, so terminate reaches it.
    m_daemon.setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    // Only standard error goes to the test's own output; standard output stays readable for the
    // address.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted(kStartTimeoutMs))
        return false;
    QByteArray output;
    // The address may arrive in pieces, so reading goes on until a newline has come.
    while (!output.contains('\n')) {
        if (!m_daemon.waitForReadyRead(kStartTimeoutMs)) {
            stop();
            return false;
        }
        output += m_daemon.readAllStandardOutput();
    }
    // Only the first line counts, without its newline and surrounding spaces.
    m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
    return !m_address.isEmpty();
}

void PrivateSessionBus::stop()
{
    // The connections are closed first, so none is left pointing at a daemon that has gone.
    for (const QString& name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    m_connectionNames.clear();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Kill only when the process has not ended within the limit after terminate.
        if (!m_daemon.waitForFinished(kStartTimeoutMs)) {
            m_daemon.kill();
            m_daemon.waitForFinished(kStartTimeoutMs);
        }
    }
    // With the address cleared, start launches a new daemon again.
    m_address.clear();
}

QDBusConnection PrivateSessionBus::connect()
{
    // The counter is shared by every bus in the process; QDBusConnection hands back an existing
    // connection of the same name, so a repeated name would reuse a connection to another bus.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("testsupport.private-bus.%1").arg(++counter);
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace testsupport
