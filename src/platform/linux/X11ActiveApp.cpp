// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11ActiveApp.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>

#include "platform/linux/XErrors.h"

namespace typlark::platform {

namespace {

struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data) {
            XFree(data);
        }
    }
};
template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

// One property's raw value; none when the window does not have it.
struct Property {
    XPtr<unsigned char> data;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
};

std::optional<Property> readProperty(Display* display, Window window, Atom property, Atom type)
{
    Property out;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1024, False, type, &out.type, &out.format,
                                          &out.count, &remaining, &data);
    out.data.reset(data);
    if (status != Success || out.type == None || !out.data) {
        return std::nullopt;
    }
    return out;
}

std::string readString(Display* display, Window window, Atom property, Atom type)
{
    const auto value = readProperty(display, window, property, type);
    if (!value || value->format != 8) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(value->data.get()), value->count);
}

std::optional<unsigned long> readCardinal(Display* display, Window window, Atom property, Atom type)
{
    const auto value = readProperty(display, window, property, type);
    if (!value || value->format != 32 || value->count < 1) {
        return std::nullopt;
    }
    // Format-32 data comes as an array of long.
    return *reinterpret_cast<const unsigned long*>(value->data.get());
}

bool hasClass(Display* display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) {
        return false;
    }
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

} // namespace

struct X11ActiveApp::Connection {
    Display* display = nullptr;
    Atom activeWindow = None;
    Atom wmPid = None;
    Atom gtkApplicationId = None;
    Atom netWmName = None;
    Atom utf8String = None;

    ~Connection()
    {
        if (display) {
            XCloseDisplay(display);
            forgetDisplay(display);
        }
    }
};

std::unique_ptr<X11ActiveApp> X11ActiveApp::open(const char* display, DesktopEntries entries)
{
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(display);
    if (!connection->display) {
        return nullptr;
    }
    ignoreErrorsOn(connection->display);
    auto* d = connection->display;
    connection->activeWindow = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    connection->wmPid = XInternAtom(d, "_NET_WM_PID", False);
    connection->gtkApplicationId = XInternAtom(d, "_GTK_APPLICATION_ID", False);
    connection->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    connection->utf8String = XInternAtom(d, "UTF8_STRING", False);
    return std::unique_ptr<X11ActiveApp>(new X11ActiveApp(std::move(connection), std::move(entries)));
}

X11ActiveApp::X11ActiveApp(std::unique_ptr<Connection> connection, DesktopEntries entries)
    : m_connection(std::move(connection))
    , m_entries(std::move(entries))
{
}

X11ActiveApp::~X11ActiveApp() = default;

std::optional<AppIdentity> X11ActiveApp::frontmost()
{
    auto& c = *m_connection;
    auto* display = c.display;
    const Window root = DefaultRootWindow(display);

    Window window = None;
    if (const auto active = readCardinal(display, root, c.activeWindow, XA_WINDOW); active && *active != 0) {
        window = static_cast<Window>(*active);
    } else {
        // No window manager keeps _NET_ACTIVE_WINDOW: start from the input
        // focus and walk up to the application's top-level window.
        int revert = 0;
        XGetInputFocus(display, &window, &revert);
        while (window != None && window != PointerRoot && window != root && !hasClass(display, window)) {
            Window parent = None;
            Window rootReturn = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) {
                window = None;
                break;
            }
            if (children) {
                XFree(children);
            }
            window = parent;
        }
    }
    if (window == None || window == PointerRoot || window == root) {
        return std::nullopt;
    }

    AppIdentity app;
    WindowClassFacts facts;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        facts.instance = hint.res_name ? hint.res_name : "";
        facts.className = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    facts.gtkApplicationId = readString(display, window, c.gtkApplicationId, c.utf8String);
    app.wmClass = facts.className;
    app.id = m_entries.applicationId(facts);
    app.terminal = m_entries.isTerminal(facts, app.id);
    app.title = readString(display, window, c.netWmName, c.utf8String);
    if (app.title.empty()) {
        app.title = readString(display, window, XA_WM_NAME, XA_STRING);
    }
    if (const auto pid = readCardinal(display, window, c.wmPid, XA_CARDINAL)) {
        app.pid = static_cast<int>(*pid);
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(app.pid) + "/exe", error);
        if (!error) {
            app.executable = exe.string();
        }
    }
    if (app.id.empty()) {
        return std::nullopt;
    }
    return app;
}

} // namespace typlark::platform
