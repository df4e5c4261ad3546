#pragma once

class QWidget;

namespace ui {

// What a window tells the window manager beyond Qt's window flags.
class WindowManagerHints {
public:
    // Keeps `window` out of the taskbar and the pager: on X11 the EWMH states
    // _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. Call it just before the window is
    // shown (the window manager drops the states of a hidden window) and again just after (a
    // window manager that was still letting go of the hidden window then hears it too). Does
    // nothing on other window systems.
    static void skipTaskbar(QWidget* window);
};

} // namespace ui
