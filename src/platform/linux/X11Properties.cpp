// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace typlark::platform {

// Reads from offset 0 without deleting, asking for at most `length` 32-bit units of the given
// type. The `remaining` count is not checked, so a longer value comes back cut short. It returns
// none when the request fails, when the window lacks the property (type None) or when no data came
// back.
std::optional<X11Property> readProperty(Display* display, Window window, Atom property, Atom type, long length)
{
    X11Property out;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, length, False, type, &out.type, &out.format,
                                          &out.count, &remaining, &data);
    // The buffer is handed to XFreeDeleter before any check, so the memory Xlib allocated is freed
    // on every return path, the failing ones included.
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
    // For format 8, `count` is a byte count. The string is built from that length rather than from
    // a terminator, so embedded NUL bytes are kept.
    return std::string(reinterpret_cast<const char*>(value->data.get()), value->count);
}

std::vector<unsigned long> readLongs(Display* display, Window window, Atom property, Atom type)
{
    // Each format-32 item is one 32-bit unit, so 65536 units allow up to 65536 items. The other
    // readers keep the default of 1024.
    const auto value = readProperty(display, window, property, type, 65536);
    if (!value || value->format != 32) {
        return {};
    }
    // Format-32 data comes as an array of long.
    const auto* items = reinterpret_cast<const unsigned long*>(value->data.get());
    // Here `count` counts items, not bytes, so `items + count` ends exactly at the last item.
    return std::vector<unsigned long>(items, items + value->count);
}

std::optional<unsigned long> readCardinal(Display* display, Window window, Atom property, Atom type)
{
    const auto value = readProperty(display, window, property, type);
    // The `count < 1` test keeps an empty format-32 property from being dereferenced.
    if (!value || value->format != 32 || value->count < 1) {
        return std::nullopt;
    }
    return *reinterpret_cast<const unsigned long*>(value->data.get());
}

namespace {

// True when the window carries WM_CLASS. Only its presence matters, so both strings are freed at
// once.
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

// A zero status means the server could not report on the window, which is taken as the window
// being gone.
bool exists(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

// _NET_ACTIVE_WINDOW counts only while the window manager that set it runs:
// one that quit (or crashed) leaves the property behind.
std::optional<Window> managerActiveWindow(Display* display, Window root)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto manager = readCardinal(display, root, check, XA_WINDOW);
    // The check window must be nonzero and still exist. A property left by a departed window
    // manager therefore yields none, and the caller falls back to the input focus.
    if (!manager || *manager == 0 || !exists(display, static_cast<Window>(*manager))) {
        return std::nullopt;
    }
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const auto active = readCardinal(display, root, activeAtom, XA_WINDOW);
    // A value of 0 means the window manager reports no active window.
    if (!active || *active == 0 || !exists(display, static_cast<Window>(*active))) {
        return std::nullopt;
    }
    return static_cast<Window>(*active);
}

} // namespace

std::optional<Window> activeClientWindow(Display* display)
{
    const Window root = DefaultRootWindow(display);
    if (const auto active = managerActiveWindow(display, root)) {
        return active;
    }
    Window window = None;
    int revert = 0;
    // The focus may rest on a child of a client window or on a frame, so the walk climbs from here
    // toward the root.
    XGetInputFocus(display, &window, &revert);
    // Bounded: a broken tree must not hold the caller.
    for (int depth = 0; depth < 64; ++depth) {
        // None, PointerRoot and the root itself each mean the keyboard is on no application
        // window.
        if (window == None || window == PointerRoot || window == root) {
            return std::nullopt;
        }
        if (hasClass(display, window)) {
            return window;
        }
        Window parent = None;
        Window rootReturn = None;
        Window* children = nullptr;
        unsigned int count = 0;
        // XQueryTree fails once the window has gone mid-walk, which ends the search with none.
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) {
            return std::nullopt;
        }
        // Only the parent is needed; the child list is freed unread.
        if (children) {
            XFree(children);
        }
        window = parent;
    }
    // Reached after 64 ancestors without a WM_CLASS.
    return std::nullopt;
}

} // namespace typlark::platform
