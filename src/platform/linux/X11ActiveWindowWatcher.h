// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/linux/XDisplay.h"

namespace typlark::platform {

// Tells when the active window may have changed, from X events on a
// connection and a thread of its own: _NET_ACTIVE_WINDOW changing on the
// root (a window manager keeps it), and the focus entering or leaving a
// top-level window (there is none), but for a keyboard grab. The thread sleeps until such an event
// arrives, so an idle desktop costs nothing.
class X11ActiveWindowWatcher {
public:
    // `changed` runs on the watcher's thread, once per batch of events.
    static std::unique_ptr<X11ActiveWindowWatcher> start(const char* display, std::function<void()> changed);
    // Stops and joins the thread.
    ~X11ActiveWindowWatcher();
    X11ActiveWindowWatcher(const X11ActiveWindowWatcher&) = delete;
    X11ActiveWindowWatcher& operator=(const X11ActiveWindowWatcher&) = delete;

private:
    X11ActiveWindowWatcher(Display* display, int wake, std::function<void()> changed);
    void run();

    // An eventfd that ends the thread.
    int m_wake;
    // The X server went away (set by Xlib's exit handler on this thread).
    std::atomic<bool> m_broken{false};
    // After m_broken, so closed before it: a lost server's handler, called
    // while the connection closes, still finds m_broken.
    XDisplay m_display;
    std::function<void()> m_changed;
    std::thread m_thread;
};

} // namespace typlark::platform
