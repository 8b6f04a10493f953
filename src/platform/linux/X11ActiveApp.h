// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/ActiveApp.h"
#include "platform/linux/DesktopEntries.h"

namespace typlark::platform {

// The frontmost application from EWMH (_NET_ACTIVE_WINDOW, or the input
// focus when no window manager keeps it), its window's WM_CLASS,
// _GTK_APPLICATION_ID and _NET_WM_PID, and the desktop entries. Uses its own
// X connection.
class X11ActiveApp final : public ActiveApp {
public:
    static std::unique_ptr<X11ActiveApp> open(const char* display, DesktopEntries entries);
    ~X11ActiveApp() override;
    X11ActiveApp(const X11ActiveApp&) = delete;
    X11ActiveApp& operator=(const X11ActiveApp&) = delete;

    std::optional<AppIdentity> frontmost() override;

private:
    struct Connection;
    X11ActiveApp(std::unique_ptr<Connection> connection, DesktopEntries entries);

    std::unique_ptr<Connection> m_connection;
    DesktopEntries m_entries;
};

} // namespace typlark::platform
