// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XcbTaskbarHints.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace typlark::platform {

namespace {

// xcb replies are allocated with malloc and must be released with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // only_if_exists is 0, so the atom is created if missing. Each call is one round trip.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    // A failed request yields XCB_ATOM_NONE, which makes setSkipTaskbar do nothing.
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

void XcbTaskbarHints::setSkipTaskbar(std::uint64_t window, bool mapped, bool skip)
{
    // Does nothing without a Qt application or when Qt is not running on X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t taskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t pager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || taskbar == XCB_ATOM_NONE || pager == XCB_ATOM_NONE) {
        return;
    }
    if (mapped) {
        // A mapped window's state belongs to the window manager: ask it.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        // A value of 1 adds both states and 0 removes them.
        message.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        message.data.data32[1] = taskbar;
        message.data.data32[2] = pager;
        message.data.data32[3] = 1; // from a normal application
        // EWMH client messages go to the root with these masks so the window manager intercepts
        // them.
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
        return;
    }
    // Before mapping the property is ours; Qt keeps states it did not set
    // when it maps the window.
    std::vector<xcb_atom_t> atoms;
    // Reads at most 64 32-bit units, that is 64 atoms. Any beyond that are lost when the list is
    // replaced.
    const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes. For example, 12 bytes give 3 atoms.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            // Both skip atoms are dropped here. They are added back only when `skip` is set, which
            // avoids duplicates and makes removal work.
            if (values[i] != taskbar && values[i] != pager) {
                atoms.push_back(values[i]);
            }
        }
    }
    if (skip) {
        atoms.push_back(taskbar);
        atoms.push_back(pager);
    }
    // REPLACE writes the whole list. When `skip` is false and no other states exist, an empty
    // property is written.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
}

std::unique_ptr<TaskbarHints> makeXcbTaskbarHints()
{
    return std::make_unique<XcbTaskbarHints>();
}

} // namespace typlark::platform
