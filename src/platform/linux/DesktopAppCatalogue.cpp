// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DesktopAppCatalogue.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gdesktopappinfo.h>

#include <set>

#include "platform/linux/X11Properties.h"
#include "platform/linux/XDisplay.h"
#include "platform/linux/XErrors.h"

namespace typlark::platform {

namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter {
    void operator()(gpointer data) const { g_free(data); }
};

std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

} // namespace

struct DesktopAppCatalogue::Connection {
    XDisplay display;
    Atom clientList = None;
    Atom windowType = None;
    Atom typeNormal = None;
    Atom typeDialog = None;
    Atom wmPid = None;
    Atom gtkApplicationId = None;
    Atom utf8String = None;
};

// A null `display` is kept apart from an empty name by m_hasDisplay, so running() can pass null to
// XOpenDisplay and let it fall back to $DISPLAY.
DesktopAppCatalogue::DesktopAppCatalogue(const char* display, DesktopEntries entries)
    : m_display(text(display))
    , m_hasDisplay(display != nullptr)
    , m_entries(std::move(entries))
{
}

DesktopAppCatalogue::~DesktopAppCatalogue() = default;

// Empty ids and ids containing '/' are refused before ".desktop" is appended, so the lookup gets a
// plain file name; for example, "org.example.App" looks up "org.example.App.desktop".
std::optional<InstalledApp> DesktopAppCatalogue::installed(const std::string& id)
{
    if (id.empty() || id.find('/') != std::string::npos) {
        return std::nullopt;
    }
    GPtr<GDesktopAppInfo> info(g_desktop_app_info_new((id + ".desktop").c_str()));
    // Hidden entries count as not installed. NoDisplay entries are still returned with the flag
    // set, and the caller decides what to do with them.
    if (!info || g_desktop_app_info_get_is_hidden(info.get())) {
        return std::nullopt;
    }
    auto* app = G_APP_INFO(info.get());
    InstalledApp out;
    out.id = id;
    out.name = text(g_app_info_get_display_name(app));
    if (GIcon* icon = g_app_info_get_icon(app)) { // owned by the info
        // g_icon_to_string hands over a newly allocated string, which is copied and then freed by
        // GFreeDeleter. A null result becomes an empty icon through text().
        std::unique_ptr<gchar, GFreeDeleter> shown(g_icon_to_string(icon));
        out.icon = text(shown.get());
    }
    out.executable = text(g_app_info_get_executable(app));
    out.noDisplay = g_desktop_app_info_get_nodisplay(info.get());
    return out;
}

// Lists one entry per application id, in the order of the client list or the root's stacking
// order, with the first window of each application supplying its pid.
std::vector<RunningApp> DesktopAppCatalogue::running()
{
    // The connection is stored only after the display opens, so a failed open leaves m_connection
    // empty and the next call tries again.
    if (!m_connection) {
        auto connection = std::make_unique<Connection>();
        connection->display = XOpenDisplay(m_hasDisplay ? m_display.c_str() : nullptr);
        if (!connection->display) {
            return {};
        }
        ignoreErrorsOn(connection->display);
        Display* d = connection->display;
        connection->clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
        connection->windowType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        connection->typeNormal = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False);
        connection->typeDialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        connection->wmPid = XInternAtom(d, "_NET_WM_PID", False);
        connection->gtkApplicationId = XInternAtom(d, "_GTK_APPLICATION_ID", False);
        connection->utf8String = XInternAtom(d, "UTF8_STRING", False);
        m_connection = std::move(connection);
    }
    const Connection& c = *m_connection;
    Display* display = c.display;
    const Window root = DefaultRootWindow(display);

    std::vector<Window> windows;
    // Each item of the _NET_CLIENT_LIST window list arrives as an unsigned long and is narrowed to
    // a Window.
    for (const unsigned long w : readLongs(display, root, c.clientList, XA_WINDOW)) {
        windows.push_back(static_cast<Window>(w));
    }
    // A non-empty client list is taken as a window manager being present; the same flag turns the
    // map-state filter below on or off.
    const bool managed = !windows.empty();
    if (!managed) {
        // No window manager lists its clients: the top-level windows are
        // the root's children, bottom to top.
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
            windows.assign(children, children + count);
            XFree(children);
        }
    }

    std::vector<RunningApp> out;
    std::set<std::string> seen;
    for (const Window window : windows) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes)) {
            continue; // gone meanwhile
        }
        // Unmanaged: only what is on screen, never menus or tooltips.
        if (!managed && (attributes.map_state != IsViewable || attributes.override_redirect)) {
            continue;
        }
        // A window with no _NET_WM_WINDOW_TYPE passes. Only a declared type other than normal or
        // dialog, such as a dock, is skipped.
        const auto type = readCardinal(display, window, c.windowType, XA_ATOM);
        if (type && *type != c.typeNormal && *type != c.typeDialog) {
            continue;
        }
        WindowClassFacts facts;
        XClassHint hint{};
        // A window without WM_CLASS cannot be mapped to an id and is skipped. Both halves are
        // freed with XFree once they are copied.
        if (!XGetClassHint(display, window, &hint)) {
            continue;
        }
        facts.instance = text(hint.res_name);
        facts.className = text(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
        facts.gtkApplicationId = readString(display, window, c.gtkApplicationId, c.utf8String);
        RunningApp app;
        app.id = m_entries.applicationId(facts);
        // `seen` keeps a second window of the same application from adding a second entry, so the
        // earliest window in the list wins.
        if (app.id.empty() || seen.contains(app.id)) {
            continue;
        }
        const auto entry = installed(app.id);
        // NoDisplay entries are dropped before being recorded in `seen`, so a later window with
        // the same id repeats the lookup and is dropped again.
        if (entry && entry->noDisplay) {
            continue;
        }
        seen.insert(app.id);
        // With no entry, or an entry without a name, the WM_CLASS class stands in and the icon
        // stays empty; for example, class "XTerm" with no entry gives the name "XTerm" and the id
        // "xterm".
        app.name = entry && !entry->name.empty() ? entry->name : facts.className;
        app.icon = entry ? entry->icon : std::string();
        // The pid keeps RunningApp's default when the window carries no _NET_WM_PID.
        if (const auto pid = readCardinal(display, window, c.wmPid, XA_CARDINAL)) {
            app.pid = static_cast<int>(*pid);
        }
        out.push_back(std::move(app));
    }
    return out;
}

} // namespace typlark::platform
