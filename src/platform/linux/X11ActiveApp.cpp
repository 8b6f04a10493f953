// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11ActiveApp.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <filesystem>

#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11Properties.h"
#include "platform/linux/XDisplay.h"
#include "platform/linux/XErrors.h"

namespace typlark::platform {

// Everything frontmost() needs about one X connection, used under m_lock.
struct X11ActiveApp::Connection {
    Atom wmPid = None;
    Atom gtkApplicationId = None;
    Atom netWmName = None;
    Atom utf8String = None;
    // The X server went away: nothing is frontmost any more.
    std::atomic<bool> broken{false};
    // Last, so closed first: a lost server's handler, called while the
    // connection closes, still finds `broken`.
    XDisplay display;
};

std::unique_ptr<X11ActiveApp> X11ActiveApp::open(const char* display, DesktopEntries entries,
                                                 core::Scheduler* scheduler)
{
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(display);
    // Null when no X server can be reached at `display`.
    if (!connection->display) {
        return nullptr;
    }
    ignoreErrorsOn(connection->display);
    // `broken` is what frontmost() checks before touching the display.
    surviveLostConnection(connection->display, connection->broken);
    Display* d = connection->display;
    // The atoms are created if missing, so each lookup has a valid atom even when no client has
    // set the property.
    connection->wmPid = XInternAtom(d, "_NET_WM_PID", False);
    connection->gtkApplicationId = XInternAtom(d, "_GTK_APPLICATION_ID", False);
    connection->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    connection->utf8String = XInternAtom(d, "UTF8_STRING", False);
    std::unique_ptr<X11ActiveApp> app(new X11ActiveApp(std::move(connection), std::move(entries)));
    // Without a scheduler, nothing watches, and `changed` is never published. The watcher's
    // callback posts to the scheduler, so publishing happens on its thread. m_guard lets a revoked
    // post do nothing.
    if (scheduler) {
        app->m_watcher = X11ActiveWindowWatcher::start(
            display, [scheduler, notify = app->m_guard.wrap([self = app.get()] { self->changed.publish(); })] {
                scheduler->post(notify);
            });
    }
    return app;
}

X11ActiveApp::X11ActiveApp(std::unique_ptr<Connection> connection, DesktopEntries entries)
    : m_connection(std::move(connection))
    , m_entries(std::move(entries))
{
}

X11ActiveApp::~X11ActiveApp()
{
    // Revoking first keeps a notification already posted to the scheduler from reaching this
    // destroyed object. The watcher stops after that.
    m_guard.revoke();
    m_watcher.reset();
}

std::optional<AppIdentity> X11ActiveApp::frontmost()
{
    std::lock_guard lock(m_lock);
    auto& c = *m_connection;
    if (c.broken) {
        return std::nullopt;
    }
    Display* display = c.display;
    const auto active = activeClientWindow(display);
    if (!active) {
        return std::nullopt;
    }
    const Window window = *active;

    AppIdentity app;
    WindowClassFacts facts;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        facts.instance = hint.res_name ? hint.res_name : "";
        facts.className = hint.res_class ? hint.res_class : "";
        // The class hint's strings are copied before they are freed with XFree.
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    facts.gtkApplicationId = readString(display, window, c.gtkApplicationId, c.utf8String);
    app.wmClass = facts.className;
    app.id = m_entries.applicationId(facts);
    app.terminal = m_entries.isTerminal(facts, app.id);
    app.title = readString(display, window, c.netWmName, c.utf8String);
    if (app.title.empty()) {
        // Falls back to the older WM_NAME as a plain STRING when _NET_WM_NAME is empty or absent.
        app.title = readString(display, window, XA_WM_NAME, XA_STRING);
    }
    if (const auto pid = readCardinal(display, window, c.wmPid, XA_CARDINAL)) {
        app.pid = static_cast<int>(*pid);
        std::error_code error;
        // The executable comes from the /proc symlink for the window's pid. It stays empty when
        // the link can't be read, such as for a process already gone.
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(app.pid) + "/exe", error);
        if (!error) {
            app.executable = exe.string();
        }
    }
    // Without an application id there is no identity, even when an active window was found.
    if (app.id.empty()) {
        return std::nullopt;
    }
    return app;
}

} // namespace typlark::platform
