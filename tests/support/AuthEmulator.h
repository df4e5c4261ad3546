#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace testsupport {

// The backend's Auth emulator (npm firebase-tools, installed by scripts/setup.sh into .tools),
// on 127.0.0.1 and a free port with a "demo-" project, so it never reaches for a real project.
// Its ports (its own, the hub's and the logging emulator's) stay reserved for it from the moment
// they are chosen: sockets bound to them, not listening, that only the emulator's own listening
// sockets may share, so no other process is handed one while the emulator starts.
// Its home, temporary and configuration folders are private, and update checks and usage
// reports are off. The firebase command is found under $MARLUNE_TOOLS_DIR, else under the
// source tree's .tools.
class AuthEmulator {
public:
    static constexpr const char* kProjectId = "demo-marlune";

    // The one emulator of the test program, started on first use and stopped when the
    // application object goes away. Null, with the reason in startError(), when it cannot
    // start.
    static AuthEmulator* shared();
    static QString startError();

    AuthEmulator();
    ~AuthEmulator();

    // Starts the emulator and waits until it answers HTTP requests (a port that accepts a
    // connection is no sign: the emulator's tool probes its own ports long before it serves);
    // false (see errorString) when it does not come up.
    bool start(int timeoutMs = 90000);
    // Stops the emulator and everything it started (its process group).
    void stop();

    QString hostAndPort() const; // "127.0.0.1:PORT", for FIREBASE_AUTH_EMULATOR_HOST
    // Whether the emulator's port answers an HTTP request now.
    bool isServing() const;
    QString projectId() const { return QString::fromLatin1(kProjectId); }
    const QString& errorString() const { return m_error; }

    // Removes every account of the project (the emulator's own REST call).
    bool deleteAllAccounts();
    // How many accounts the project has; none when the emulator does not say.
    std::optional<int> accountCount();
    // An unsigned custom token (algorithm "none") for `uid`, which the emulator accepts in
    // place of one signed by the backend's service account.
    static QString customToken(const QString& uid);

private:
    QString firebaseCommand() const;
    bool startOnce(int timeoutMs);
    std::optional<QByteArray> adminRequest(const QByteArray& method, const QString& path,
                                           const QByteArray& body = QByteArray());
    void releasePorts();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    std::vector<int> m_reservedPorts; // the sockets that hold the emulator's ports
    bool m_endedEarly = false;        // the last start ended before the emulator answered
    QString m_error;
};

} // namespace testsupport
