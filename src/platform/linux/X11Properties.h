// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace typlark::platform {

struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data) {
            XFree(data);
        }
    }
};
template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

// One window property's raw value, at most `length` 32-bit units of it;
// none when the window does not have it.
struct X11Property {
    XPtr<unsigned char> data;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
};
std::optional<X11Property> readProperty(Display* display, Window window, Atom property, Atom type, long length = 1024);

// A format-8 property as text; empty when missing or of another format.
std::string readString(Display* display, Window window, Atom property, Atom type);

// A format-32 property's items (longs in Xlib), up to 65536 of them; empty
// when missing or of another format.
std::vector<unsigned long> readLongs(Display* display, Window window, Atom property, Atom type);

// The first item of a format-32 property.
std::optional<unsigned long> readCardinal(Display* display, Window window, Atom property, Atom type);

// The application window that has the keyboard: the window manager's
// _NET_ACTIVE_WINDOW while a window manager keeps it, else the input focus
// walked up to the nearest window with a WM_CLASS. Never a reparenting
// window manager's frame (which has no WM_CLASS); none when the focus is on
// no application window.
std::optional<Window> activeClientWindow(Display* display);

} // namespace typlark::platform
