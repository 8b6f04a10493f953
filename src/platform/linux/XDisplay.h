// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// No Xlib here: headers that hold an XDisplay are read by Qt code, which
// Xlib's macros (None, KeyPress, Bool) break.
typedef struct _XDisplay Display;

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
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Takes a newly opened connection, closing the one held before.
    XDisplay& operator=(Display* display);

    // Gives the connection up unclosed (one whose X server went away while
    // another thread was reading it: closing it would wait for ever).
    Display* release()
    {
        Display* display = m_display;
        m_display = nullptr;
        return display;
    }

    Display* get() const { return m_display; }
    operator Display*() const { return m_display; }

private:
    Display* m_display = nullptr;
};

} // namespace typlark::platform
