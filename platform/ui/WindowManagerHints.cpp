/*
 * Keeps a top-level window out of the taskbar and pager by talking to the X server directly
 * through Qt's XCB connection. A mapped window gets an EWMH state request sent to the window
 * manager. A hidden window has the two state atoms merged into its own _NET_WM_STATE property.
 * Builds without XCB get an empty function.
 */
#include "WindowManagerHints.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(MARLUNE_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ui {

namespace {

// XCB allocates replies with malloc and leaves freeing them to the caller, so each reply is held
// with std::free as its deleter.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Passing 0 for only_if_exists makes the server create the atom when it is missing; a failed
// request yields XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

constexpr uint32_t netWmStateAdd = 1;
constexpr uint32_t sourceIsApplication = 1;

} // namespace

void WindowManagerHints::skipTaskbar(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window)
        return;
    xcb_connection_t* connection = x11->connection();
    // winId() gives the native window, creating one first when the widget has none yet.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (window->isVisible()) {
        // A mapped window asks the window manager, which owns the property now.
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = netWmStateAdd;
        event.data.data32[1] = wanted[0];
        event.data.data32[2] = wanted[1];
        event.data.data32[3] = sourceIsApplication;
        // This is the root of the connection's first screen. The request goes there with both
        // substructure masks because the window manager selects those events on the root.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        // A hidden window sets the property itself; Qt keeps the states it finds there when it
        // maps the window.
        const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
        const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
        std::vector<xcb_atom_t> states;
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            // The value length is in bytes, so a reply of three atoms gives 12 / 4 = 3 entries.
            states.assign(data, data + xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t)));
        }
        // Existing states are kept and only missing atoms appended, so calling this twice leaves
        // one copy of each.
        for (const xcb_atom_t atom : wanted) {
            if (std::find(states.begin(), states.end(), atom) == states.end())
                states.push_back(atom);
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                            states.data());
    }
    // XCB buffers requests; flushing sends them now.
    xcb_flush(connection);
}

} // namespace ui

#else

namespace ui {

void WindowManagerHints::skipTaskbar(QWidget*) {}

} // namespace ui

#endif
