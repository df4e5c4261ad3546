#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The desktop of the X server the driver runs under (xvfb-run's display): a window manager and
// an XEmbed status area it starts, and what xdotool, xwininfo and xprop tell of the windows on
// it. Everything it started stops when it goes away.
class Desktop {
public:
    Desktop();
    ~Desktop();

    // openbox, so that windows are managed, focused and kept out of the taskbar as on a desktop;
    // true once it has started up and manages the windows mapped from then on.
    bool startWindowManager();
    // An XEmbed status area: a trayer panel 24 high along the screen's "top" or "bottom" edge,
    // painted `colour` (such as "0xF0F0F0"); true once its window is on the screen.
    bool startTray(const QString& edge, const QString& colour);
    // Where the status area's panel is; empty when there is none.
    QRect trayGeometry() const;

    struct Window {
        QString id;
        QRect geometry; // the window's own, in screen coordinates
    };
    // The windows of process `pid` that are on screen.
    static QList<Window> visibleWindows(qint64 pid);
    // The window's _NET_WM_STATE atoms.
    static QStringList states(const QString& id);
    // Whether the window manager manages the window (it is in the root's _NET_CLIENT_LIST).
    static bool isManaged(const QString& id);
    static QRect screen();

    // Each true once xdotool has done it.
    static bool moveMouse(QPoint point);
    // `count` clicks of the left button at `point` (2: a double click).
    static bool click(QPoint point, int count = 1);
    static bool key(const QString& name);
    // The screen's pixels in `area` (the driver runs as an X client for this).
    static QImage grab(const QRect& area);

    // Until `condition` holds or `timeoutMs` has passed, asking at most ten times a second (it
    // may run a tool each time); whether it held.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs);

private:
    static void stop(QProcess& process);

    std::vector<std::unique_ptr<QProcess>> m_processes;
};
