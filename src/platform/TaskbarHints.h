// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

namespace typlark::platform {

// Whether a window of ours gets a taskbar (and pager) entry. Window ids are
// the X11 ids. GUI thread.
class TaskbarHints {
public:
    virtual ~TaskbarHints() = default;
    // `mapped`: the window is on screen, so the window manager owns its
    // state and is asked; before mapping the hint is set on the window.
    virtual void setSkipTaskbar(std::uint64_t window, bool mapped, bool skip) = 0;
};

// The EWMH states over the Qt application's own X connection (XcbTaskbarHints).
std::unique_ptr<TaskbarHints> makeXcbTaskbarHints();

} // namespace typlark::platform
