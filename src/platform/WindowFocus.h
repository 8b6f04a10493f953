// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace typlark::platform {

// The window that has the keyboard, and giving it back: a picker that takes
// focus (the search palette) remembers the window it was opened over and
// returns focus there before anything is typed.
class WindowFocus {
public:
    using WindowId = std::uint64_t;

    virtual ~WindowFocus() = default;
    // The top-level window with keyboard focus, none when there is none.
    virtual std::optional<WindowId> activeWindow() = 0;
    // Gives the window focus and calls done(true) once it has it, or
    // done(false) when it is gone or never got it in time. Done runs on the
    // caller's thread, later.
    virtual void activate(WindowId window, std::function<void(bool)> done) = 0;
    // The class half of the window's WM_CLASS ("Gedit"), none when unset.
    virtual std::optional<std::string> applicationClass(WindowId window) = 0;
};

} // namespace typlark::platform
