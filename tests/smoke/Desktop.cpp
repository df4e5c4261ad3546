#include "Desktop.h"

#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

namespace {

constexpr int kToolMs = 5000;
constexpr int kStartMs = 15000;
constexpr int kPollMs = 100;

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

int field(const QString& text, const QString& name)
{
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(":\\s+(-?\\d+)"));
    return pattern.match(text).captured(1).toInt();
}

// The window's place and whether it is on screen, by xwininfo.
std::optional<QRect> viewableGeometry(const QString& id)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    if (!info.contains(QStringLiteral("IsViewable")))
        return std::nullopt;
    return QRect(field(info, QStringLiteral("Absolute upper-left X")),
                 field(info, QStringLiteral("Absolute upper-left Y")), field(info, QStringLiteral("Width")),
                 field(info, QStringLiteral("Height")));
}

QStringList lines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

Desktop::Desktop() = default;

Desktop::~Desktop()
{
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        (*it)->terminate();
        if (!(*it)->waitForFinished(kToolMs))
            (*it)->kill();
        (*it)->waitForFinished(kToolMs);
    }
}

bool Desktop::startWindowManager()
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process->waitForStarted(kToolMs))
        return false;
    m_processes.push_back(std::move(process));
    // A window manager names itself on the root window once it has taken the screen.
    return waitFor(
        [] {
            return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"));
        },
        kStartMs);
}

bool Desktop::startTray(const QString& edge, const QString& colour)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), edge, QStringLiteral("--align"), QStringLiteral("right"),
                    QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                    QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                    QStringLiteral("--SetPartialStrut"), QStringLiteral("true"), QStringLiteral("--transparent"),
                    QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"),
                    colour});
    if (!process->waitForStarted(kToolMs))
        return false;
    m_processes.push_back(std::move(process));
    return waitFor([this] { return !trayGeometry().isEmpty(); }, kStartMs);
}

bool Desktop::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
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
    return list.contains(QStringLiteral("0x%1").arg(id.toULongLong(), 0, 16));
}

QRect Desktop::screen()
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    return QRect(0, 0, field(info, QStringLiteral("Width")), field(info, QStringLiteral("Height")));
}

void Desktop::moveMouse(QPoint point)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

void Desktop::click(QPoint point, int count)
{
    moveMouse(point);
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                                    QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

void Desktop::key(const QString& name)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
}

QImage Desktop::grab(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}
