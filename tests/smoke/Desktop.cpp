/*
 * Drives an X desktop for smoke tests by running command-line tools (openbox, trayer, xdotool,
 * xwininfo, xprop) as child processes and reading their text output. Desktop owns the long-running
 * window manager and tray processes in m_processes and stops them in reverse order when destroyed.
 * Queries run a tool under a short limit and parse its output; actions go through xdotool under a
 * longer limit and report whether it succeeded. Readiness checks poll through waitFor, which runs
 * its condition at most once per kPollMs.
 */
#include "Desktop.h"

#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>

namespace {

// Limit for a query tool to finish, and for each wait after a terminate or kill.
constexpr int kToolMs = 5000;
constexpr int kStartMs = 15000;
// The smallest gap between checks in waitFor, since each check spawns tools.
constexpr int kPollMs = 100;

// Waits up to kToolMs, kills on timeout, and returns whatever output was read; the exit code is
// ignored, so a failing or hung tool yields empty or partial text.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolMs)) {
        tool.kill();
        tool.waitForFinished(kToolMs);
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// A tool that acts on the screen (the pointer, the keyboard): whether it ran to the end. Given
// longer than a query, since stopping it halfway could leave half a click.
bool act(const QStringList& arguments)
{
    constexpr int kActMs = 30000;
    QProcess tool;
    // Sends xdotool's output straight to the test's own output rather than buffering it.
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kActMs)) {
        tool.kill();
        tool.waitForFinished(kToolMs);
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Takes the integer after "name:" and whitespace; escape makes the name literal. For example "
// Width: 1920" gives 1920, and a missing field gives 0 because the empty capture converts to 0.
int field(const QString& text, const QString& name)
{
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(":\\s+(-?\\d+)"));
    return pattern.match(text).captured(1).toInt();
}

// The window's place and whether it is on screen, by xwininfo.
std::optional<QRect> viewableGeometry(const QString& id)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // An unmapped window reports IsUnMapped or IsUnviewable, and a failed xwininfo prints nothing;
    // neither contains this text.
    if (!info.contains(QStringLiteral("IsViewable")))
        return std::nullopt;
    return QRect(field(info, QStringLiteral("Absolute upper-left X")),
                 field(info, QStringLiteral("Absolute upper-left Y")), field(info, QStringLiteral("Width")),
                 field(info, QStringLiteral("Height")));
}

// Empty output gives an empty list.
QStringList lines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

Desktop::Desktop() = default;

Desktop::~Desktop()
{
    // Reverse order stops the tray before the window manager it was started after.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        stop(**it);
}

void Desktop::stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(kToolMs))
        process.kill();
    // The second wait lets the killed process be reaped before returning.
    process.waitForFinished(kToolMs);
}

bool Desktop::startWindowManager()
{
    // openbox names itself on the root window as soon as it has taken the screen, but a window
    // mapped while it is still starting up may never be managed, and stays off the screen: it
    // sets a mark of the driver's own on the root window once it runs.
    const QString ready = QStringLiteral("_MARLUNE_DRIVER_WM_READY");
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                               QStringLiteral("xprop -root -f %1 32c -set %1 1").arg(ready)});
    // The process is kept only once it has started; otherwise the unique_ptr frees it here.
    if (!process->waitForStarted(kToolMs))
        return false;
    m_processes.push_back(std::move(process));
    // On timeout this returns false but openbox stays in m_processes, so the destructor still
    // stops it.
    return waitFor(
        [&] {
            return run(QStringLiteral("xprop"), {QStringLiteral("-root"), ready}).contains(QStringLiteral("= 1"));
        },
        kStartMs);
}

bool Desktop::startTray(const QString& edge, const QString& colour)
{
    // A trayer whose window stays off the screen, or that ends, is started again.
    constexpr int kAttempts = 3;
    // A failure to start returns at once; only a trayer that ends or shows no panel is retried.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral("trayer"),
                       {QStringLiteral("--edge"), edge, QStringLiteral("--align"), QStringLiteral("right"),
                        QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                        QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                        QStringLiteral("--SetPartialStrut"), QStringLiteral("true"), QStringLiteral("--transparent"),
                        QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("0"),
                        QStringLiteral("--tint"), colour});
        if (!process->waitForStarted(kToolMs))
            return false;
        // Raw pointer taken before the move; it stays valid until pop_back below.
        QProcess* tray = process.get();
        m_processes.push_back(std::move(process));
        // The wait ends early if trayer exits, so success also requires it still running.
        if (waitFor([&] { return tray->state() == QProcess::NotRunning || !trayGeometry().isEmpty(); }, kStartMs) &&
            tray->state() != QProcess::NotRunning)
            return true;
        QTextStream(stderr) << "trayer " << (tray->state() == QProcess::NotRunning ? "ended" : "showed no window")
                            << " (attempt " << attempt << " of " << kAttempts << ")\n";
        // Stopped and removed so the next attempt starts clean and the destructor never sees it.
        stop(*tray);
        m_processes.pop_back();
    }
    return false;
}

bool Desktop::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Invalid until the first check, so the condition runs on the very first call.
    QElapsedTimer last;
    return testsupport::waitUntil(
        [&] {
            if (last.isValid() && last.elapsed() < kPollMs)
                return false;
            last.start();
            return condition();
        },
        timeoutMs);
}

QRect Desktop::trayGeometry() const
{
    // trayer's panel: the largest of its windows on screen.
    QRect largest;
    // Picks by area: a 200x24 panel (4800) beats a 1x1 helper window. With no viewable window the
    // empty QRect is returned, which startTray treats as not shown.
    for (const QString& id : lines(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                                   QStringLiteral("trayer")}))) {
        if (const auto geometry = viewableGeometry(id);
            geometry && geometry->width() * geometry->height() > largest.width() * largest.height())
            largest = *geometry;
    }
    return largest;
}

QList<Desktop::Window> Desktop::visibleWindows(qint64 pid)
{
    QList<Window> windows;
    // A window must be both listed as visible by xdotool and viewable by xwininfo.
    for (const QString& id :
         lines(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(pid)}))) {
        if (const auto geometry = viewableGeometry(id))
            windows.append({id, *geometry});
    }
    return windows;
}

QStringList Desktop::states(const QString& id)
{
    // The atoms are read from after the '=', split at commas and trimmed; an unset property has no
    // '=' and gives an empty list.
    const QString text = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return {};
    QStringList atoms = text.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
    for (QString& atom : atoms)
        atom = atom.trimmed();
    return atoms;
}

bool Desktop::isManaged(const QString& id)
{
    const QString list =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}).toLower();
    // The decimal id is rewritten as lowercase hex to match the list: "12582919" becomes
    // "0xc00007".
    return list.contains(QStringLiteral("0x%1").arg(id.toULongLong(), 0, 16));
}

QRect Desktop::screen()
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    // Origin fixed at 0,0; a failed query gives a 0x0 rect.
    return QRect(0, 0, field(info, QStringLiteral("Width")), field(info, QStringLiteral("Height")));
}

bool Desktop::moveMouse(QPoint point)
{
    return act({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

bool Desktop::click(QPoint point, int count)
{
    // One connection for both, so the press cannot reach the server before the move.
    return act({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
                QStringLiteral("80"), QStringLiteral("1")});
}

bool Desktop::key(const QString& name)
{
    return act({QStringLiteral("key"), name});
}

QImage Desktop::grab(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Window 0 grabs the whole desktop, cropped here to area.
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}
