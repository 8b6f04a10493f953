// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11WindowFocus.h"

#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/X11Properties.h"
#include "platform/linux/XErrors.h"
#include <chrono>

namespace typlark::platform {

namespace {

// The longest activate waits for the server to report the window focused before giving up.
constexpr auto kFocusDeadline = std::chrono::milliseconds(1000);
// The polling interval. With the 1000 ms deadline this means roughly 100 checks at most.
constexpr int kPollMs = 10;

} // namespace

// A null `name` opens the default display. The result is null when no connection can be made.
std::unique_ptr<X11WindowFocus> X11WindowFocus::open(const char* name)
{
    Display* display = XOpenDisplay(name);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11WindowFocus>(new X11WindowFocus(display));
}

X11WindowFocus::X11WindowFocus(Display* display)
    : m_display(display)
{
    // Errors on this connection are ignored, so asking about a window that has since gone does not
    // end the process.
    ignoreErrorsOn(m_display);
}

bool X11WindowFocus::exists(WindowId window)
{
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(m_display, static_cast<Window>(window), &attributes);
    // XSync handles any error this request raised before the result is used.
    XSync(m_display, False);
    // Only a viewable window counts: it must be mapped and all its ancestors mapped.
    return ok != 0 && attributes.map_state == IsViewable;
}

std::optional<WindowFocus::WindowId> X11WindowFocus::activeWindow()
{
    return activeClientWindow(m_display);
}

std::optional<std::string> X11WindowFocus::applicationClass(WindowId window)
{
    XClassHint hint{};
    // Returns none when the window has no class hint, and also when the class string is empty.
    if (!XGetClassHint(m_display, static_cast<Window>(window), &hint))
        return std::nullopt;
    std::optional<std::string> out;
    if (hint.res_class && *hint.res_class)
        out = hint.res_class;
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return out;
}

bool X11WindowFocus::hasWindowManager()
{
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    // Only the presence of the check property on the root decides here; the manager window itself
    // is not probed.
    return readCardinal(m_display, DefaultRootWindow(m_display.get()), check, XA_WINDOW).has_value();
}

void X11WindowFocus::activate(WindowId window, std::function<void(bool)> done)
{
    if (!exists(window)) {
        // `done` always runs from the event loop after activate returns, even on failure.
        QTimer::singleShot(0, [done] { done(false); });
        return;
    }
    if (hasWindowManager()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: the window manager does not second-guess it
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, DefaultRootWindow(m_display.get()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // Without a window manager, focus is set directly; if the window goes away, focus reverts
        // to its parent.
        XSetInputFocus(m_display, static_cast<Window>(window), RevertToParent, CurrentTime);
    }
    // The request is flushed so it reaches the server before the first poll.
    XFlush(m_display);

    // Poll until the server says the window has focus, with a deadline.
    const auto deadline = std::chrono::steady_clock::now() + kFocusDeadline;
    // The timer has no parent and deletes itself once it has finished. It captures `this`, so the
    // object must outlive the polling.
    auto* timer = new QTimer;
    timer->setInterval(kPollMs);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, window, done, deadline] {
        const bool focused = activeWindow() == window;
        // Polling continues only while the window is unfocused, the deadline has not passed and
        // the window is still viewable. A window that disappears ends the wait early.
        if (!focused && std::chrono::steady_clock::now() <= deadline && exists(window))
            return;
        timer->stop();
        timer->deleteLater();
        // `focused` is false when the deadline passed or the window stopped being viewable.
        done(focused);
    });
    timer->start();
}

} // namespace typlark::platform
