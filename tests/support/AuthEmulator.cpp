/*
 * Runs the firebase Auth emulator as a child process for tests and talks to it over HTTP. shared()
 * creates one instance on first call, remembers a failed start so later calls return null at once,
 * and destroys it in a post routine when the application object goes away. startOnce() reserves
 * three loopback ports, writes a firebase.json naming them into a private temporary folder, starts
 * the tool in its own session and polls until an HTTP status line comes back; start() retries once
 * only when the process ended early. stop() signals the whole process group and then closes the
 * reserved sockets.
 */
#include "support/AuthEmulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace testsupport {

namespace {

std::unique_ptr<AuthEmulator>& sharedInstance()
{
    static std::unique_ptr<AuthEmulator> instance;
    return instance;
}

QString& sharedStartError()
{
    // Non-empty once a shared start has failed; it is never cleared, so the shared emulator is not
    // tried again in this program.
    static QString error;
    return error;
}

void stopShared()
{
    // Runs as a post routine while the application object is destroyed; resetting destroys the
    // emulator, whose destructor stops its process.
    sharedInstance().reset();
}

// A socket bound to 127.0.0.1 and a port the system picks, not listening, with SO_REUSEADDR: the
// system hands that port to nobody else (no bind to port 0, no outgoing connection takes it, a
// bind without SO_REUSEADDR fails), while the emulator, whose sockets set SO_REUSEADDR, can
// still probe it and listen on it. -1 when that fails.
int reservePort(quint16* port)
{
    // SOCK_CLOEXEC keeps the reserving socket from being inherited by the emulator or any other
    // child, so the reservation ends exactly when releasePorts() closes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The port stays 0 from the zero initialisation, so the kernel picks one; getsockname reads
    // the choice back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Whether an HTTP server answers on the port: a status line comes back for a request.
bool httpAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Reads until at least 8 bytes, enough for "HTTP/1.1", have come or 2 s pass without data; a
    // server that accepts but stays silent gives false.
    while (answer.size() < 8 && socket.waitForReadyRead(2000))
        answer += socket.readAll();
    return answer.startsWith("HTTP/1.");
}

QByteArray base64Url(const QByteArray& data)
{
    // JWT segments use URL-safe base64 without "=" padding.
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

AuthEmulator* AuthEmulator::shared()
{
    auto& instance = sharedInstance();
    if (instance)
        return instance.get();
    // A remembered failure makes every later call return null without a new attempt.
    if (!sharedStartError().isEmpty())
        return nullptr;
    auto emulator = std::make_unique<AuthEmulator>();
    if (!emulator->start()) {
        sharedStartError() = emulator->errorString();
        return nullptr;
    }
    instance = std::move(emulator);
    // Registered only after a successful start, and since the instance then stays set, only once.
    qAddPostRoutine(stopShared);
    return instance.get();
}

QString AuthEmulator::startError()
{
    return sharedStartError();
}

AuthEmulator::AuthEmulator() = default;

AuthEmulator::~AuthEmulator()
{
    stop();
}

QString AuthEmulator::firebaseCommand() const
{
    QString tools = qEnvironmentVariable("MARLUNE_TOOLS_DIR");
    if (tools.isEmpty())
        tools = QStringLiteral(MARLUNE_SOURCE_DIR "/.tools");
    return QDir(tools).filePath(QStringLiteral("node_modules/.bin/firebase"));
}

bool AuthEmulator::start(int timeoutMs)
{
    if (startOnce(timeoutMs))
        return true;
    // An emulator that ended at once gets a second try with other ports, should something have
    // come in the way of the first; one that did not answer in time does not.
    if (!m_endedEarly)
        return false;
    qWarning("The Auth emulator ended while starting; trying again. %s", qPrintable(m_error));
    // startOnce() begins with stop(), so the second try gives up the first try's ports and
    // reserves fresh ones.
    return startOnce(timeoutMs);
}

bool AuthEmulator::startOnce(int timeoutMs)
{
    // Ends any earlier process and closes earlier reserved sockets before new ones are taken.
    stop();
    m_endedEarly = false;
    const QString command = firebaseCommand();
    if (!QFileInfo(command).isExecutable()) {
        m_error = QStringLiteral("The Auth emulator is not installed at %1 (run scripts/setup.sh).").arg(command);
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    QList<quint16> ports; // auth, hub, logging
    for (int i = 0; i < 3; ++i) {
        quint16 port = 0;
        const int fd = reservePort(&port);
        // On a partial failure the sockets already reserved stay in m_reservedPorts until the next
        // stop().
        if (fd < 0)
            break;
        m_reservedPorts.push_back(fd);
        ports.append(port);
    }
    if (!m_dir->isValid() || ports.size() != 3) {
        m_error = QStringLiteral("No folder or port for the Auth emulator.");
        return false;
    }
    // Index 0 is the auth port, 1 the hub's and 2 the logging emulator's, matching the
    // configuration below.
    m_port = ports[0];
    const QDir dir(m_dir->path());
    // These become HOME, TMPDIR and XDG_CONFIG_HOME below, keeping the tool's caches and settings
    // inside the temporary folder.
    for (const char* sub : {"home", "tmp", "config"})
        dir.mkpath(QString::fromLatin1(sub));

    // The hub and the logging emulator that come along get free ports too, so that several
    // test programs can each run an emulator at once.
    const auto listenAt = [](quint16 port) {
        return QJsonObject{{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), port}};
    };
    const QJsonObject config{{QStringLiteral("emulators"),
                              QJsonObject{{QStringLiteral("auth"), listenAt(m_port)},
                                          {QStringLiteral("hub"), listenAt(ports[1])},
                                          {QStringLiteral("logging"), listenAt(ports[2])},
                                          {QStringLiteral("ui"), QJsonObject{{QStringLiteral("enabled"), false}}},
                                          {QStringLiteral("singleProjectMode"), true}}}};
    QFile file(dir.filePath(QStringLiteral("firebase.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0) {
        m_error = QStringLiteral("Could not write the Auth emulator's configuration.");
        return false;
    }
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // CI skips the message-of-the-day fetch and the update notifier; usage reports are off in
    // a fresh configuration.
    env.insert(QStringLiteral("CI"), QStringLiteral("true"));
    env.insert(QStringLiteral("NO_UPDATE_NOTIFIER"), QStringLiteral("1"));
    // Removed so the tool starts without an emulator host inherited from the test program's
    // environment.
    env.remove(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"));

    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(dir.path());
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Both output channels go to this file, which is read back into the error when the emulator
    // does not come up.
    m_process->setStandardOutputFile(dir.filePath(QStringLiteral("emulator.log")));
    // Runs in the child after fork and before exec.
    m_process->setChildProcessModifier([] {
        // Its own process group, so stop() reaches everything it starts; and it ends with
        // the test program should that die first.
        ::setsid();
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    });
    m_process->start(command, {QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth"),
                               QStringLiteral("--project"), projectId(), QStringLiteral("--non-interactive")});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("The Auth emulator did not start: %1").arg(m_process->errorString());
        return false;
    }
    const bool up =
        QTest::qWaitFor([this] { return m_process->state() != QProcess::Running || httpAnswers(m_port); }, timeoutMs);
    if (!up || m_process->state() != QProcess::Running) {
        // A process that is gone counts as ended early and lets start() retry; one still running
        // but silent is a timeout and does not.
        m_endedEarly = m_process->state() != QProcess::Running;
        QFile log(dir.filePath(QStringLiteral("emulator.log")));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("The Auth emulator did not come up:\n") + QString::fromUtf8(log.readAll());
        stop();
        return false;
    }
    return true;
}

void AuthEmulator::releasePorts()
{
    for (const int fd : m_reservedPorts)
        ::close(fd);
    m_reservedPorts.clear();
}

void AuthEmulator::stop()
{
    if (!m_process) {
        releasePorts();
        return;
    }
    const qint64 pid = m_process->processId();
    if (pid > 0 && m_process->state() != QProcess::NotRunning) {
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
        // SIGTERM gets 10 s; then SIGKILL and up to 5 more seconds.
        if (!m_process->waitForFinished(10000)) {
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    // Ports are released only after the process is gone, so they stay reserved for as long as the
    // emulator might use them.
    releasePorts();
}

bool AuthEmulator::isServing() const
{
    return httpAnswers(m_port);
}

QString AuthEmulator::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Sends an administrator's request ("Bearer owner") to the emulator and waits for its answer.
std::optional<QByteArray> AuthEmulator::adminRequest(const QByteArray& method, const QString& path,
                                                     const QByteArray& body)
{
    // A local manager and event loop make the call block the caller while events keep flowing; the
    // 30 s transfer timeout bounds the wait.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(hostAndPort(), path)));
    request.setRawHeader("Authorization", "Bearer owner");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Any network error or HTTP error status gives no value, and the body is dropped.
    if (reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    return reply->readAll();
}

bool AuthEmulator::deleteAllAccounts()
{
    return adminRequest("DELETE", QStringLiteral("/emulator/v1/projects/%1/accounts").arg(projectId())).has_value();
}

std::optional<int> AuthEmulator::accountCount()
{
    const auto answer = adminRequest(
        "POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:query").arg(projectId()),
        R"({"returnUserInfo":false})");
    if (!answer)
        return std::nullopt;
    // recordsCount may come as a JSON string or a number: "3" and 3 both become the text "3" and
    // then 3; a missing field gives empty text, so ok stays false and no count is returned.
    const QJsonValue count = QJsonDocument::fromJson(*answer).object().value(QStringLiteral("recordsCount"));
    bool ok = false;
    const int value = count.toVariant().toString().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString AuthEmulator::customToken(const QString& uid)
{
    // The token is valid from now for one hour (exp = iat + 3600).
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QJsonObject payload{
        {QStringLiteral("aud"),
         QStringLiteral("https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit")},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), now + 3600},
        {QStringLiteral("iss"), QStringLiteral("firebase-auth-emulator@example.com")},
        {QStringLiteral("sub"), QStringLiteral("firebase-auth-emulator@example.com")},
        {QStringLiteral("uid"), uid},
    };
    // Header, payload and an empty signature segment, matching algorithm "none", so the token ends
    // with a dot.
    return QString::fromLatin1(base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.' +
                               base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + '.');
}

} // namespace testsupport
