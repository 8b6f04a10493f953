// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>

#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "platform/ActiveApp.h"
#include "platform/linux/DesktopEntries.h"

namespace typlark::platform {

class X11ActiveWindowWatcher;

// The frontmost application from EWMH (_NET_ACTIVE_WINDOW, or the input
// focus when no window manager keeps it), its window's WM_CLASS,
// _GTK_APPLICATION_ID and _NET_WM_PID, and the desktop entries. Uses its own
// X connection; frontmost() may be called from any thread. Given a
// scheduler, it publishes `changed` through it when the active window
// changes (X events watched on a thread of its own).
class X11ActiveApp final : public ActiveApp {
public:
    static std::unique_ptr<X11ActiveApp> open(const char* display, DesktopEntries entries,
                                              core::Scheduler* scheduler = nullptr);
    ~X11ActiveApp() override;
    X11ActiveApp(const X11ActiveApp&) = delete;
    X11ActiveApp& operator=(const X11ActiveApp&) = delete;

    std::optional<AppIdentity> frontmost() override;

private:
    struct Connection;
    X11ActiveApp(std::unique_ptr<Connection> connection, DesktopEntries entries);

    std::mutex m_lock;
    std::unique_ptr<Connection> m_connection;
    DesktopEntries m_entries;
    core::LifetimeGuard m_guard;
    std::unique_ptr<X11ActiveWindowWatcher> m_watcher;
};

} // namespace typlark::platform
