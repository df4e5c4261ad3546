// marlune-app-driver: runs the built application binary as a user runs it, with everything it
// talks to played on this machine: a session bus of its own with a notification server that
// records what it is asked to show, the Auth emulator, and the local backend (Listen service
// and pairing function on 127.0.0.1), with a stored pairing for the backend's user.
//
//   marlune-app-driver notify --app PATH
//     Waits for the application's listeners, writes one event of the user's own webhook and
//     checks that its notification arrives with the webhook's name and the event's text; then
//     ends the application with SIGTERM and checks that it quits cleanly.
//   marlune-app-driver closed-panel --app PATH
//     The same on a desktop with a status area, where the panel stays closed until the status
//     item is clicked, and it is never clicked: the application listens and notifies from launch.
//   marlune-app-driver second-launch --app PATH
//     Launches the application a second time while it runs: the second launch must end at once
//     (exit code 0) and open the running one's panel; there is one status item, and an event is
//     notified once.
//   marlune-app-driver secret-store --app PATH
//     With a secret store on the bus: a first run signs in and keeps its account; the store goes
//     away, and a second run started without it waits for it (no new account, nothing listened
//     to, the saved identifier stays); when the store is back, the second run signs in with the
//     saved account and listens.
//   marlune-app-driver figures --app PATH [--events N] [--idle-seconds S]
//     With N events (default 50) in the database, prints the application's resident memory once
//     the list has arrived, then closes its panel and prints the CPU time the application used
//     over S idle seconds (default 60), and how often its threads woke meanwhile (context
//     switches, per thread name). A status area of the driver's own on the bus makes the panel
//     open and close through clicks on the status item, as on a desktop.
//   marlune-app-driver installed --app PATH --api-key KEY
//     Runs the application with no options file named in the environment and checks that it
//     signs in with the API key KEY, so with the options file of its own resource folder.
//   marlune-app-driver panel --app PATH --tray xembed|sni --edge top|bottom [--screenshots DIR]
//     On a desktop with a window manager and a status area along the screen's top or bottom
//     edge (an XEmbed tray, or a StatusNotifier watcher on the bus), opens the panel from the
//     status item and checks it as a user meets it: at the item and inside the screen when it
//     opens, after its list grows, and after events arrived while it was hidden; out of the
//     taskbar; closed by Escape and by a click elsewhere; left open by a double click; the item
//     named after the product; the notifications with the application's icon and desktop
//     entry. Writes screenshots of the desktop (and the tray) to DIR.
//
// Every wait is bounded; the driver stops everything it started, the application included.
// Exit code 0 when every check held, 1 otherwise.

#include "Desktop.h"
#include "StatusNotifierWatcher.h"

#include "localbackend/LocalBackend.h"
#include "support/AuthEmulator.h"
#include "support/EventLoop.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateSecretStore.h"
#include "support/PrivateSessionBus.h"
#include "support/RecordingNotificationServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

#include <map>
#include <memory>
#include <optional>

using localbackend::LocalBackend;
using testsupport::waitUntil;

namespace {

constexpr int kEmulatorStartMs = 90000;
constexpr int kListenersMs = 30000;
constexpr int kNotificationMs = 15000;
constexpr int kQuitMs = 5000;
// The events listener starts once both webhook lists have arrived and starts again when one of
// them changes; its target counts as settled when the count has held this long.
constexpr int kSettledMs = 500;
// The webhooks, the shared webhooks, and the events of each: own, and shared with the user.
constexpr int kListTargets = 4;

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool fail(const QString& message)
{
    QTextStream(stderr) << "FAILED: " << message << "\n";
    return false;
}

// The running application and what it runs with. The process is ended (SIGTERM, then SIGKILL)
// when the object goes away while it still runs.
class Application {
public:
    Application(QString program, QString folder) : m_program(std::move(program)), m_folder(std::move(folder))
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"MARLUNE_FIREBASE_OPTIONS", "MARLUNE_RESOURCES_DIR", "FIREBASE_AUTH_EMULATOR_HOST",
                                 "FIRESTORE_EMULATOR_HOST", "FIREBASE_FUNCTIONS_EMULATOR_HOST"})
            m_environment.remove(QString::fromLatin1(name));
        for (const char* sub : {"config", "data", "runtime"}) {
            QDir().mkpath(path(sub));
            QFile::setPermissions(path(sub), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        set("XDG_CONFIG_HOME", path("config"));
        set("XDG_DATA_HOME", path("data"));
        set("XDG_RUNTIME_DIR", path("runtime"));
        // No desktop of the driver's own decides which secret store the application looks for.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
            m_environment.remove(QString::fromLatin1(name));
    }
    ~Application()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kQuitMs)) {
            m_process.kill();
            m_process.waitForFinished(kQuitMs);
        }
    }

    QString path(const char* name) const { return QDir(m_folder).filePath(QString::fromLatin1(name)); }
    void set(const char* name, const QString& value) { m_environment.insert(QString::fromLatin1(name), value); }

    // The user defaults the application reads at start: the user it is paired with.
    bool storePairing(const QString& userId)
    {
        QSettings defaults(path("config") + QStringLiteral("/Marlune/MarluneMac.conf"), QSettings::IniFormat);
        defaults.setValue(QStringLiteral("marlune.mac.pairedUserId"), userId);
        defaults.sync();
        return defaults.status() == QSettings::NoError;
    }

    // An options file for the project, in the application's folder.
    QString writeOptions(const QString& apiKey, const QString& projectId)
    {
        const QString file = path("GoogleService-Info.plist");
        QFile plist(file);
        if (!plist.open(QIODevice::WriteOnly))
            return {};
        plist.write(optionsPlist(apiKey, projectId));
        return file;
    }

    static QByteArray optionsPlist(const QString& apiKey, const QString& projectId)
    {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n<dict>\n"
                              "  <key>API_KEY</key><string>%1</string>\n"
                              "  <key>PROJECT_ID</key><string>%2</string>\n"
                              "</dict>\n</plist>\n")
            .arg(apiKey, projectId)
            .toUtf8();
    }

    bool start()
    {
        m_process.setProgram(m_program);
        m_process.setProcessEnvironment(m_environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
        if (!m_process.waitForStarted(kQuitMs))
            return fail(QStringLiteral("the application did not start: ") + m_process.errorString());
        return true;
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }

    // The account the application keeps for the project (its identifier in the user defaults;
    // its secret sits in the secret store), or none.
    std::optional<QString> savedAccount(const QString& appKey) const
    {
        QSettings defaults(path("config") + QStringLiteral("/Marlune/MarluneMac.conf"), QSettings::IniFormat);
        const QVariant uid = defaults.value(QStringLiteral("firebase_auth/") + appKey + QStringLiteral("/uid"));
        return uid.isValid() ? std::optional<QString>(uid.toString()) : std::nullopt;
    }

    // SIGTERM, then the application must quit on its own with exit code 0 within a few seconds.
    // The event loop runs meanwhile, so that the driver's servers answer while it quits.
    bool quit()
    {
        if (!isRunning())
            return fail(QStringLiteral("the application ended before it was asked to quit (exit code %1)")
                            .arg(m_process.exitCode()));
        QElapsedTimer timer;
        timer.start();
        m_process.terminate();
        if (!waitUntil([this] { return !isRunning(); }, kQuitMs))
            return fail(QStringLiteral("the application did not quit within %1 ms of SIGTERM").arg(kQuitMs));
        if (m_process.exitStatus() != QProcess::NormalExit)
            return fail(QStringLiteral("the application crashed while quitting"));
        if (m_process.exitCode() != 0)
            return fail(QStringLiteral("the application quit with exit code %1").arg(m_process.exitCode()));
        out() << "Quit cleanly " << timer.elapsed() << " ms after SIGTERM\n";
        return true;
    }

private:
    QString m_program;
    QString m_folder;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

// The machine the application runs on: bus, notification server, Auth emulator, backend.
struct Machine {
    QTemporaryDir folder;
    testsupport::PrivateSessionBus bus;
    std::unique_ptr<testsupport::RecordingNotificationServer> notifications;
    std::unique_ptr<StatusNotifierWatcher> statusArea;
    testsupport::AuthEmulator emulator;
    LocalBackend backend;

    bool startBus()
    {
        if (!folder.isValid() || !bus.start())
            return fail(QStringLiteral("no private session bus"));
        notifications = std::make_unique<testsupport::RecordingNotificationServer>(bus.connect());
        if (!notifications->start())
            return fail(QStringLiteral("the notification server did not start"));
        return true;
    }

    // A status area on the bus, so that the application puts its status item there and its
    // panel stays closed until the item is clicked, as on a desktop.
    bool startStatusArea()
    {
        statusArea = std::make_unique<StatusNotifierWatcher>(bus.connect());
        if (!statusArea->start())
            return fail(QStringLiteral("the status area did not start"));
        return true;
    }

    bool startCloud()
    {
        if (!emulator.start(kEmulatorStartMs))
            return fail(QStringLiteral("the Auth emulator did not start: ") + emulator.errorString());
        if (!backend.start())
            return fail(QStringLiteral("the local backend did not start"));
        return true;
    }

    static constexpr const char* kApiKey = "local-api-key";
    // Under which the application keeps its account.
    QString appKey() const { return emulator.projectId() + QLatin1Char(':') + QString::fromLatin1(kApiKey); }

    // An application paired with the backend's user, talking to this machine only.
    void prepare(Application& app)
    {
        app.storePairing(backend.userId());
        app.set("MARLUNE_FIREBASE_OPTIONS", app.writeOptions(QString::fromLatin1(kApiKey), emulator.projectId()));
        app.set("FIREBASE_AUTH_EMULATOR_HOST", emulator.hostAndPort());
        app.set("FIRESTORE_EMULATOR_HOST", backend.firestoreHost());
        app.set("FIREBASE_FUNCTIONS_EMULATOR_HOST", backend.functionsHost());
        app.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
        app.set("QT_QPA_PLATFORM", QStringLiteral("xcb"));
    }

    // Until the three list targets are listened to and the count has settled.
    bool waitForListeners(const Application& app)
    {
        QElapsedTimer settled;
        const bool ok = waitUntil(
            [&] {
                if (backend.listenServer().activeTargetCount() < kListTargets || !app.isRunning()) {
                    settled.invalidate();
                    return !app.isRunning();
                }
                if (!settled.isValid())
                    settled.start();
                return settled.elapsed() >= kSettledMs;
            },
            kListenersMs);
        if (!app.isRunning())
            return fail(QStringLiteral("the application ended while starting"));
        if (!ok)
            return fail(QStringLiteral("the application's listeners did not start within %1 ms (targets: %2)")
                            .arg(kListenersMs)
                            .arg(backend.listenServer().activeTargetCount()));
        return true;
    }
};

// Writes one event of the user's own webhook and checks that it is notified, once, with the
// webhook's name and the event's text.
bool notifiesAnEvent(Machine& machine, const Application& app)
{
    const auto& calls = machine.notifications->notifyCalls();
    const qsizetype before = calls.size();
    const QString title = QStringLiteral("Smoke run");
    const QString body = QStringLiteral("Written while the application listens");
    machine.backend.writeEvent({QStringLiteral("push"), title, body, false});
    if (!waitUntil([&] { return calls.size() > before || !app.isRunning(); }, kNotificationMs))
        return fail(QStringLiteral("no notification within %1 ms of the event").arg(kNotificationMs));
    if (calls.size() == before)
        return fail(QStringLiteral("the application ended before it notified"));
    const QString expected = QStringLiteral("[Default] ") + title;
    if (calls[before].summary != expected || calls[before].body != body)
        return fail(QStringLiteral("the notification read \"%1\" / \"%2\", not \"%3\" / \"%4\"")
                        .arg(calls[before].summary, calls[before].body, expected, body));
    out() << "Notified: " << calls[before].summary << " / " << calls[before].body << "\n";
    testsupport::drainEvents();
    if (calls.size() != before + 1)
        return fail(QStringLiteral("%1 notifications for one event").arg(calls.size() - before));
    return true;
}

bool noNotificationYet(const Machine& machine)
{
    if (machine.notifications->notifyCalls().isEmpty())
        return true;
    return fail(QStringLiteral("a notification came before any event was written: ") +
                machine.notifications->notifyCalls().front().summary);
}

bool runNotify(const QString& program)
{
    Machine machine;
    if (!machine.startBus() || !machine.startCloud())
        return false;
    Application app(program, machine.folder.path());
    machine.prepare(app);
    if (!app.start() || !machine.waitForListeners(app) || !noNotificationYet(machine))
        return false;
    return notifiesAnEvent(machine, app) && app.quit();
}

QStringList xdotool(const QStringList& arguments);

// The application's windows that are shown (its panel, on a desktop with a status area).
QStringList visibleWindows(const Application& app)
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(app.pid())});
}

bool waitForStatusItem(const StatusNotifierWatcher& statusArea, const Application& app)
{
    if (!waitUntil([&] { return !statusArea.items().isEmpty() || !app.isRunning(); }, kListenersMs) ||
        statusArea.items().isEmpty())
        return fail(QStringLiteral("the application put no item into the status area"));
    return true;
}

// On a desktop with a status area: starts the application and waits for its status item and
// its listeners; its panel must stay closed.
bool startWithPanelClosed(Machine& machine, Application& app)
{
    machine.prepare(app);
    if (!app.start() || !waitForStatusItem(*machine.statusArea, app) || !machine.waitForListeners(app))
        return false;
    if (!visibleWindows(app).isEmpty())
        return fail(QStringLiteral("the panel opened though the status item was never clicked"));
    return true;
}

bool runClosedPanel(const QString& program)
{
    Machine machine;
    if (!machine.startBus() || !machine.startStatusArea() || !machine.startCloud())
        return false;
    Application app(program, machine.folder.path());
    if (!startWithPanelClosed(machine, app) || !noNotificationYet(machine))
        return false;
    return notifiesAnEvent(machine, app) && app.quit();
}

bool runSecondLaunch(const QString& program)
{
    Machine machine;
    if (!machine.startBus() || !machine.startStatusArea() || !machine.startCloud())
        return false;
    Application first(program, machine.folder.path());
    if (!startWithPanelClosed(machine, first))
        return false;

    Application second(program, machine.folder.path());
    machine.prepare(second);
    if (!second.start())
        return false;
    if (!waitUntil([&] { return !second.isRunning(); }, kQuitMs))
        return fail(QStringLiteral("the second launch still runs %1 ms after it started").arg(kQuitMs));
    if (second.exitCode() != 0)
        return fail(QStringLiteral("the second launch ended with exit code %1").arg(second.exitCode()));
    if (!waitUntil([&] { return !visibleWindows(first).isEmpty(); }, kQuitMs))
        return fail(QStringLiteral("the second launch did not open the running application's panel"));
    out() << "The second launch ended and opened the running application's panel\n";
    testsupport::drainEvents();
    if (machine.statusArea->items().size() != 1)
        return fail(QStringLiteral("%1 status items").arg(machine.statusArea->items().size()));
    return notifiesAnEvent(machine, first) && first.quit();
}

bool runSecretStore(const QString& program)
{
    Machine machine;
    if (!machine.startBus() || !machine.startCloud())
        return false;
    testsupport::PrivateSecretStore store(machine.bus.address());
    if (!store.start())
        return fail(QStringLiteral("the secret store did not start"));

    // A first run signs in and keeps its account.
    std::optional<QString> account;
    {
        Application app(program, machine.folder.path());
        machine.prepare(app);
        if (!app.start() || !machine.waitForListeners(app))
            return false;
        if (!waitUntil([&] { return (account = app.savedAccount(machine.appKey())).has_value(); }, kNotificationMs))
            return fail(QStringLiteral("the first run kept no account"));
        if (!app.quit())
            return false;
    }
    const auto accounts = machine.emulator.accountCount();
    if (!accounts)
        return fail(QStringLiteral("the Auth emulator does not tell its accounts"));
    const auto accountKept = [&](const Application& app) {
        if (app.savedAccount(machine.appKey()) == account)
            return true;
        return fail(QStringLiteral("the saved account %1 became %2")
                        .arg(*account, app.savedAccount(machine.appKey()).value_or(QStringLiteral("none"))));
    };

    // The store goes away; the next run, started without it, waits for it.
    if (!store.stop())
        return fail(QStringLiteral("the secret store did not stop"));
    Application app(program, machine.folder.path());
    machine.prepare(app);
    if (!app.start())
        return false;
    constexpr int kStoreAwayMs = 4000;
    waitUntil([&] { return machine.backend.listenServer().activeTargetCount() > 0 || !app.isRunning(); }, kStoreAwayMs);
    if (!app.isRunning())
        return fail(QStringLiteral("the application ended while the secret store was away"));
    if (machine.backend.listenServer().activeTargetCount() > 0)
        return fail(QStringLiteral("the application listened without its account"));
    if (machine.emulator.accountCount() != accounts)
        return fail(QStringLiteral("the application signed in anew while the secret store was away"));
    if (!accountKept(app))
        return false;

    // The store comes back: the saved account signs in and the listeners start.
    if (!store.start())
        return fail(QStringLiteral("the secret store did not start again"));
    if (!machine.waitForListeners(app))
        return false;
    if (machine.emulator.accountCount() != accounts)
        return fail(QStringLiteral("the application signed in with a new account"));
    if (!accountKept(app))
        return false;
    out() << "Signed in again as " << *account << " once the secret store was back\n";
    return app.quit();
}

// The fields of /proc/PID/stat after the command name: utime and stime are the 12th and 13th.
std::optional<double> cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

std::optional<qint64> residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return std::nullopt;
}

// Context switches (voluntary and not) of each thread of the process, by thread id, with the
// thread's name: every time a thread sleeps and is woken counts one.
struct ThreadSwitches {
    QString name;
    qint64 switches = 0;
};

std::map<qint64, ThreadSwitches> threadSwitches(qint64 pid)
{
    std::map<qint64, ThreadSwitches> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + u'/' + tid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue; // the thread has just ended
        ThreadSwitches thread;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                thread.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                thread.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        threads.emplace(tid.toLongLong(), thread);
    }
    return threads;
}

// The wake-ups between two readings, in total and per thread name (threads of one name added
// up, with their count); a thread that started meanwhile counts from zero.
void reportWakeUps(const std::map<qint64, ThreadSwitches>& before, const std::map<qint64, ThreadSwitches>& after,
                   double seconds)
{
    std::map<QString, std::pair<qint64, int>> byName;
    qint64 total = 0;
    for (const auto& [tid, thread] : after) {
        const auto earlier = before.find(tid);
        const qint64 woken = thread.switches - (earlier == before.end() ? 0 : earlier->second.switches);
        total += woken;
        auto& entry = byName[thread.name];
        entry.first += woken;
        ++entry.second;
    }
    const double perMinute = seconds > 0 ? double(total) * 60.0 / seconds : 0.0;
    out() << "Wake-ups over " << QString::number(seconds, 'f', 1) << " s idle with the panel closed: " << total << " ("
          << QString::number(perMinute, 'f', 0) << " per minute), by thread:\n";
    for (const auto& [name, entry] : byName)
        out() << "  " << name << " (" << entry.second << "): " << entry.first << "\n";
}

QStringList xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kQuitMs))
        tool.kill();
    return QString::fromLatin1(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool runFigures(const QString& program, int events, int idleSeconds)
{
    Machine machine;
    if (!machine.startBus() || !machine.startCloud())
        return false;
    for (int i = 0; i < events; ++i)
        machine.backend.writeEvent({QStringLiteral("push"), QStringLiteral("Event %1").arg(i + 1),
                                    QStringLiteral("Body of event %1").arg(i + 1), false});
    // A status area, so that the panel opens and closes as it does on a desktop: a click on the
    // status item opens it, another closes it.
    StatusNotifierWatcher statusArea(machine.bus.connect());
    if (!statusArea.start())
        return fail(QStringLiteral("the status area did not start"));
    Application app(program, machine.folder.path());
    machine.prepare(app);
    if (!app.start())
        return false;
    if (!waitForStatusItem(statusArea, app))
        return false;
    if (!statusArea.activateItem() || !waitUntil([&] { return !visibleWindows(app).isEmpty(); }, kQuitMs))
        return fail(QStringLiteral("a click on the status item opened no panel"));
    if (!machine.waitForListeners(app))
        return false;
    // The targets are listened to; the list and the panel drawing it follow within moments.
    waitUntil([] { return false; }, 1000);
    const auto rss = residentKiB(app.pid());
    if (!rss)
        return fail(QStringLiteral("no resident memory figure"));
    out() << "Resident memory with " << events << " events listed: " << *rss << " KiB ("
          << QString::number(double(*rss) / 1024.0, 'f', 1) << " MiB)\n";

    // Without a window manager the panel may have closed already for want of focus.
    if (!visibleWindows(app).isEmpty() && !statusArea.activateItem())
        return fail(QStringLiteral("the status item did not answer the second click"));
    if (!waitUntil([&] { return visibleWindows(app).isEmpty(); }, kQuitMs))
        return fail(QStringLiteral("the panel did not close"));
    waitUntil([] { return false; }, 1000); // what the closing set off settles

    const auto before = cpuSeconds(app.pid());
    const auto switchesBefore = threadSwitches(app.pid());
    QElapsedTimer idle;
    idle.start();
    waitUntil([&] { return !app.isRunning(); }, idleSeconds * 1000);
    const auto after = cpuSeconds(app.pid());
    const auto switchesAfter = threadSwitches(app.pid());
    if (!before || !after || !app.isRunning())
        return fail(QStringLiteral("the application ended while idle"));
    out() << "CPU time over " << QString::number(double(idle.elapsed()) / 1000.0, 'f', 1)
          << " s idle with the panel closed: " << QString::number((*after - *before) * 1000.0, 'f', 0) << " ms ("
          << QString::number((*after - *before) / (double(idle.elapsed()) / 1000.0) * 100.0, 'f', 3)
          << " % of one core)\n";
    reportWakeUps(switchesBefore, switchesAfter, double(idle.elapsed()) / 1000.0);
    // Events that were in the database before the application started are listed, never
    // notified; the figures stand either way, so this is told, not failed.
    if (!machine.notifications->notifyCalls().isEmpty())
        out() << "NOTE: " << machine.notifications->notifyCalls().size()
              << " of the events listed at start were notified, the first: "
              << machine.notifications->notifyCalls().front().summary << "\n";
    return app.quit();
}

bool runInstalled(const QString& program, const QString& apiKey)
{
    Machine machine;
    if (!machine.startBus())
        return false;
    // The account service: it only has to be asked; the sign-in itself may fail.
    testsupport::LocalHttpServer accounts;
    accounts.setHandler([](const testsupport::LocalHttpServer::Request&) {
        testsupport::LocalHttpServer::Response response;
        response.status = 400;
        response.body = R"({"error":{"code":400,"message":"OPERATION_NOT_ALLOWED"}})";
        return response;
    });
    if (!accounts.start())
        return fail(QStringLiteral("the account service did not start"));
    Application app(program, machine.folder.path());
    app.set("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:%1").arg(accounts.port()));
    app.set("DBUS_SESSION_BUS_ADDRESS", machine.bus.address());
    app.set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    if (!app.start())
        return false;
    const QByteArray key = "key=" + apiKey.toUtf8();
    const auto signedInWithKey = [&] {
        for (const auto& request : accounts.requests())
            if (request.path.contains(key))
                return true;
        return false;
    };
    if (!waitUntil([&] { return signedInWithKey() || !app.isRunning(); }, kListenersMs) || !signedInWithKey())
        return fail(QStringLiteral("the application did not sign in with the installed options' API key"));
    out() << "Signed in with the API key of " << QFileInfo(program).absolutePath()
          << "/../share/MarluneMac/GoogleService-Info.plist\n";
    return app.quit();
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

bool runPanel(const QString& program, const QString& tray, const QString& edge, const QString& screenshots)
{
    constexpr int kPanelMs = 10000;
    constexpr int kListMs = 20000;
    constexpr int kEvents = 50;
    const bool isTop = edge == QStringLiteral("top");
    Machine machine;
    if (!machine.startBus() || !machine.startCloud())
        return false;
    // The emulator's tool takes its port a while before it serves there, and the application
    // signs in only once: wait for an answer.
    if (!waitUntil([&] { return machine.emulator.deleteAllAccounts(); }, kEmulatorStartMs))
        return fail(QStringLiteral("the Auth emulator does not answer"));
    Desktop desktop;
    if (!desktop.startWindowManager())
        return fail(QStringLiteral("the window manager (openbox) did not start"));
    const QRect screen = Desktop::screen();

    // The desktop's panel along the edge, light at the top and dark at the bottom, so that the
    // screenshots show the item on both. It holds the status area: its own XEmbed tray, or a
    // StatusNotifier host, which the application prefers when there is one.
    if (!desktop.startTray(edge, isTop ? QStringLiteral("0xF0F0F0") : QStringLiteral("0x1F1F1F")))
        return fail(QStringLiteral("the desktop's panel (trayer) did not start"));
    QRect trayArea;
    std::unique_ptr<StatusNotifierWatcher> statusArea;
    if (tray == QStringLiteral("sni")) {
        statusArea = std::make_unique<StatusNotifierWatcher>(machine.bus.connect());
        if (!statusArea->start())
            return fail(QStringLiteral("the status area did not start"));
    }
    Application app(program, machine.folder.path());
    machine.prepare(app);
    if (!app.start())
        return false;

    // Where a click on the status item lands.
    QPoint item;
    if (statusArea) {
        if (!waitUntil([&] { return !statusArea->items().isEmpty() || !app.isRunning(); }, kListenersMs) ||
            statusArea->items().isEmpty())
            return fail(QStringLiteral("the application put no item into the status area"));
        // What the status area shows on hover. (Its title is the application's name, which
        // also identifies the item from one session to the next.)
        const auto toolTip = statusArea->itemToolTipTitle();
        if (toolTip != QStringLiteral("Marlune"))
            return fail(QStringLiteral("the status item's tooltip reads \"%1\", not \"Marlune\"")
                            .arg(toolTip.value_or(QStringLiteral("(none)"))));
        // The host draws the item at the panel's end, and tells the application nothing of
        // where: it has the pointer, which is where the user clicked.
        trayArea = desktop.trayGeometry();
        trayArea.setLeft(screen.right() - 23);
        item = trayArea.center();
    } else {
        const bool docked = Desktop::waitFor(
            [&] {
                trayArea = desktop.trayGeometry(); // it widens for each item
                for (const auto& window : Desktop::visibleWindows(app.pid()))
                    if (trayArea.contains(window.geometry))
                        item = window.geometry.center();
                return !item.isNull() || !app.isRunning();
            },
            kListenersMs);
        if (!docked || item.isNull())
            return fail(
                QStringLiteral("the application put no item into the status area at %1").arg(describe(trayArea)));
    }
    out() << "Status item at " << item.x() << "," << item.y() << " in a status area at " << describe(trayArea) << "\n";

    const auto clickItem = [&](int count) {
        if (!statusArea)
            return Desktop::click(item, count) || fail(QStringLiteral("xdotool did not click the status item"));
        if (!Desktop::moveMouse(item))
            return fail(QStringLiteral("xdotool did not move the pointer to the status item"));
        for (int i = 0; i < count; ++i)
            if (!statusArea->activateItem())
                return fail(QStringLiteral("the status item did not answer its activation"));
        return true;
    };
    std::optional<Desktop::Window> panel;
    const auto findPanel = [&] {
        panel.reset();
        for (const auto& window : Desktop::visibleWindows(app.pid()))
            if (window.geometry.width() >= 300)
                panel = window;
        return panel.has_value();
    };
    const auto waitOpen = [&](const QString& after) {
        if (!Desktop::waitFor([&] { return findPanel() || !app.isRunning(); }, kPanelMs) || !panel) {
            QStringList windows;
            for (const auto& window : Desktop::visibleWindows(app.pid()))
                windows << describe(window.geometry);
            return fail(QStringLiteral("no panel opened after %1 (on screen: %2)").arg(after, windows.join(u' ')));
        }
        return true;
    };
    // Until the panel is off the screen and the window manager has let go of it, as it has by
    // the time a user clicks again.
    const auto waitClosed = [&](const QString& after) {
        const QString id = panel ? panel->id : QString();
        if (!Desktop::waitFor([&] { return !findPanel(); }, kPanelMs))
            return fail(QStringLiteral("the panel stayed open after %1").arg(after));
        if (!Desktop::waitFor([&] { return !Desktop::isManaged(id); }, kPanelMs))
            return fail(QStringLiteral("the window manager still manages the closed panel"));
        return true;
    };
    // Inside the screen, clear of the status area, beside the item.
    const auto checkPlace = [&](const QString& when) {
        const QRect frame = panel->geometry;
        out() << "Panel " << when << ": " << describe(frame) << "\n";
        if (!screen.contains(frame))
            return fail(
                QStringLiteral("the panel %1 runs off the %2 screen: %3").arg(when, describe(screen), describe(frame)));
        const int gap = isTop ? frame.top() - trayArea.bottom() : trayArea.top() - frame.bottom();
        if (gap <= 0 || gap > 16)
            return fail(QStringLiteral("the panel %1 is not beside the status area at %2: %3")
                            .arg(when, describe(trayArea), describe(frame)));
        if (frame.left() > item.x() || frame.right() < item.x() - 24)
            return fail(QStringLiteral("the panel %1 is not at the status item (x %2): %3")
                            .arg(when)
                            .arg(item.x())
                            .arg(describe(frame)));
        return true;
    };
    // Until the panel has kept its size for a second.
    const auto waitSettled = [&](int minimumHeight) {
        QRect last;
        QElapsedTimer still;
        return Desktop::waitFor(
            [&] {
                if (!findPanel() || panel->geometry.height() < minimumHeight || panel->geometry != last) {
                    last = panel ? panel->geometry : QRect();
                    still.start();
                    return false;
                }
                return still.elapsed() >= 1000;
            },
            kListMs);
    };

    // The first opening starts the application's sign-in and listeners.
    if (!clickItem(1) || !waitOpen(QStringLiteral("a click on the status item")) || !machine.waitForListeners(app) ||
        !waitSettled(0) || !checkPlace(QStringLiteral("opened")))
        return false;
    const QStringList states = Desktop::states(panel->id);
    if (!states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) ||
        !states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")))
        return fail(QStringLiteral("the panel would show in the taskbar: its states are %1").arg(states.join(u' ')));

    // The list arrives while the panel is open: it grows, at the item.
    const int emptyHeight = panel->geometry.height();
    for (int i = 0; i < kEvents; ++i)
        machine.backend.writeEvent(
            {QStringLiteral("push"), QStringLiteral("Order #%1").arg(1000 + i), QStringLiteral("Paid by card"), false});
    if (!waitSettled(emptyHeight + 100))
        return fail(QStringLiteral("the panel did not grow with its list (%1 high)").arg(emptyHeight));
    if (!checkPlace(QStringLiteral("grown with its list")))
        return false;
    if (!screenshots.isEmpty()) {
        QDir().mkpath(screenshots);
        const QString name = QStringLiteral("%1/desktop-%2-%3").arg(screenshots, tray, edge);
        Desktop::grab(screen).save(name + QStringLiteral(".png"));
        // The item in the panel, four times as large.
        if (!statusArea) {
            const QImage item = Desktop::grab(trayArea.adjusted(-8, 0, 0, 0));
            item.scaled(item.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(name + QStringLiteral("-status-item.png"));
        }
    }

    if (!Desktop::key(QStringLiteral("Escape")))
        return fail(QStringLiteral("xdotool did not press Escape"));
    if (!waitClosed(QStringLiteral("Escape")))
        return false;

    // Events arrive while it is hidden; it opens again at the item.
    const QString lastHidden = QStringLiteral("[Default] Hidden 4");
    for (int i = 0; i < 5; ++i)
        machine.backend.writeEvent({QStringLiteral("feed"), QStringLiteral("Hidden %1").arg(i), QString(), false});
    const auto& calls = machine.notifications->notifyCalls();
    if (!waitUntil(
            [&] {
                return std::any_of(calls.begin(), calls.end(),
                                   [&](const auto& call) { return call.summary == lastHidden; });
            },
            kListMs))
        return fail(QStringLiteral("the events written while the panel was hidden were not notified"));
    // Each notification names the application: its icon, its desktop entry, its own hints.
    const auto& last = calls.back();
    if (last.appIcon != QStringLiteral("app.marlune.Marlune") ||
        last.hints.value(QStringLiteral("desktop-entry")) != QStringLiteral("app.marlune.Marlune") ||
        last.hints.value(QStringLiteral("x-marlune-webhookId")) != QString::fromLatin1(LocalBackend::kOwnWebhookId))
        return fail(QStringLiteral("the notification does not name the application: icon \"%1\", hints %2")
                        .arg(last.appIcon, QStringList(last.hints.keys()).join(u' ')));
    if (!clickItem(1) || !waitOpen(QStringLiteral("another click")) || !waitSettled(0) ||
        !checkPlace(QStringLiteral("opened after events arrived while it was hidden")))
        return false;

    // A click elsewhere takes the focus away and closes it.
    if (!Desktop::click(screen.center()))
        return fail(QStringLiteral("xdotool did not click elsewhere"));
    if (!waitClosed(QStringLiteral("a click elsewhere")))
        return false;

    // A double click on the item opens it and leaves it open.
    if (!clickItem(2) || !waitOpen(QStringLiteral("a double click")))
        return false;
    if (Desktop::waitFor([&] { return !findPanel(); }, 1500))
        return fail(QStringLiteral("a double click on the status item opened the panel and closed it again"));
    if (!checkPlace(QStringLiteral("opened by a double click")))
        return false;
    return app.quit();
}

} // namespace

int main(int argc, char* argv[])
{
    // The panel run looks at the screen as an X client (screenshots); the others need no display.
    std::unique_ptr<QCoreApplication> application;
    if (argc > 1 && qstrcmp(argv[1], "panel") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& core = *application;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs the application binary against local servers."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("app"), QStringLiteral("The application binary."), QStringLiteral("path")},
        {QStringLiteral("events"), QStringLiteral("figures: events in the database."), QStringLiteral("n"),
         QStringLiteral("50")},
        {QStringLiteral("idle-seconds"), QStringLiteral("figures: idle time measured."), QStringLiteral("s"),
         QStringLiteral("60")},
        {QStringLiteral("api-key"), QStringLiteral("installed: the API key of the installed options."),
         QStringLiteral("key")},
        {QStringLiteral("tray"), QStringLiteral("panel: the status area, xembed or sni."), QStringLiteral("kind"),
         QStringLiteral("xembed")},
        {QStringLiteral("edge"), QStringLiteral("panel: the screen edge of the status area, top or bottom."),
         QStringLiteral("edge"), QStringLiteral("bottom")},
        {QStringLiteral("screenshots"), QStringLiteral("panel: folder for screenshots."), QStringLiteral("dir")},
    });
    parser.addPositionalArgument(
        QStringLiteral("mode"),
        QStringLiteral("notify, closed-panel, second-launch, secret-store, figures, installed or panel"));
    parser.process(core);

    const QString mode = parser.positionalArguments().value(0);
    const QString program = parser.value(QStringLiteral("app"));
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        QTextStream(stderr) << "--app must name the application binary\n";
        return 2;
    }
    bool ok = false;
    if (mode == QStringLiteral("notify"))
        ok = runNotify(program);
    else if (mode == QStringLiteral("closed-panel"))
        ok = runClosedPanel(program);
    else if (mode == QStringLiteral("second-launch"))
        ok = runSecondLaunch(program);
    else if (mode == QStringLiteral("secret-store"))
        ok = runSecretStore(program);
    else if (mode == QStringLiteral("figures"))
        ok = runFigures(program, parser.value(QStringLiteral("events")).toInt(),
                        parser.value(QStringLiteral("idle-seconds")).toInt());
    else if (mode == QStringLiteral("installed") && parser.isSet(QStringLiteral("api-key")))
        ok = runInstalled(program, parser.value(QStringLiteral("api-key")));
    else if (mode == QStringLiteral("panel"))
        ok = runPanel(program, parser.value(QStringLiteral("tray")), parser.value(QStringLiteral("edge")),
                      parser.value(QStringLiteral("screenshots")));
    else {
        QTextStream(stderr)
            << "Usage: marlune-app-driver "
               "notify|closed-panel|second-launch|secret-store|figures|installed|panel --app PATH ...\n";
        return 2;
    }
    out().flush();
    return ok ? 0 : 1;
}
