// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <X11/Xlib.h>

#include "platform/linux/XErrors.h"

namespace typlark::platform {

// One owner's X connection, closed when the owner goes (closeDisplay: its
// errors stay ignored while the last answers come in). Reads as the
// Display* it holds.
class XDisplay {
public:
    XDisplay() = default;
    explicit XDisplay(Display* display)
        : m_display(display)
    {
    }
    ~XDisplay() { closeDisplay(m_display); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Takes a newly opened connection, closing the one held before.
    XDisplay& operator=(Display* display)
    {
        closeDisplay(m_display);
        m_display = display;
        return *this;
    }

    Display* get() const { return m_display; }
    operator Display*() const { return m_display; }

private:
    Display* m_display = nullptr;
};

} // namespace typlark::platform
