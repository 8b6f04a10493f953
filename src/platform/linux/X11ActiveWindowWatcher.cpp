// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11ActiveWindowWatcher.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/linux/XErrors.h"

namespace typlark::platform {

std::unique_ptr<X11ActiveWindowWatcher> X11ActiveWindowWatcher::start(const char* name, std::function<void()> changed)
{
    XDisplay display(XOpenDisplay(name));
    if (!display) {
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return nullptr;
    }
    return std::unique_ptr<X11ActiveWindowWatcher>(
        new X11ActiveWindowWatcher(display.release(), wake, std::move(changed)));
}

X11ActiveWindowWatcher::X11ActiveWindowWatcher(Display* display, int wake, std::function<void()> changed)
    : m_wake(wake)
    , m_display(display)
    , m_changed(std::move(changed))
{
    // Top-level windows vanish between two requests: not an error for us.
    ignoreErrorsOn(m_display);
    surviveLostConnection(m_display, m_broken);
    m_thread = std::thread([this] { run(); });
}

X11ActiveWindowWatcher::~X11ActiveWindowWatcher()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    // A connection that broke while the thread waited for events is left
    // as it is: Xlib still counts that thread as its reader.
    if (m_broken) {
        abandonDisplay(m_display.release());
    }
    ::close(m_wake);
}

void X11ActiveWindowWatcher::run()
{
    const Window root = DefaultRootWindow(m_display.get());
    const Atom activeWindow = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    // New top-level windows arrive as CreateNotify on the root; each one is
    // asked for its focus changes.
    XSelectInput(m_display, root, PropertyChangeMask | SubstructureNotifyMask);
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XSelectInput(m_display, children[i], FocusChangeMask);
        }
        if (children) {
            XFree(children);
        }
    }
    XFlush(m_display);

    pollfd fds[2] = {{ConnectionNumber(m_display.get()), POLLIN, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        if (m_broken) {
            // The X server went away: nothing more will change.
            return;
        }
        bool changed = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            switch (event.type) {
            case PropertyNotify:
                changed = changed || event.xproperty.atom == activeWindow;
                break;
            case CreateNotify:
                if (event.xcreatewindow.parent == root && !event.xcreatewindow.override_redirect) {
                    XSelectInput(m_display, event.xcreatewindow.window, FocusChangeMask);
                }
                break;
            case FocusIn:
            case FocusOut:
                // Pointer-root focus follows the mouse over every window,
                // and a keyboard grab (our own listener's, each time it
                // holds a key) takes the focus away and gives it back: not
                // a change of the application.
                changed = changed
                    || (event.xfocus.detail != NotifyPointer && event.xfocus.mode != NotifyGrab
                        && event.xfocus.mode != NotifyUngrab);
                break;
            default:
                break;
            }
        }
        XFlush(m_display);
        if (changed && m_changed) {
            m_changed();
        }
        fds[0].revents = 0;
        fds[1].revents = 0;
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            // The X server went away: nothing more will change.
            return;
        }
    }
}

} // namespace typlark::platform
