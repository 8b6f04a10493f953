// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/WindowFocus.h"
#include "platform/linux/XDisplay.h"

namespace typlark::platform {

// Focus on X11, on a connection of its own. Windows are the applications'
// own (client) windows: with a window manager the active one is read from
// and asked for through _NET_ACTIVE_WINDOW; without one (the test desktop)
// it is the input focus's window and focus is set directly. Either way the answer waits until the
// server reports the window focused, polling on the Qt event loop.
class X11WindowFocus final : public WindowFocus {
public:
    static std::unique_ptr<X11WindowFocus> open(const char* display = nullptr);

    std::optional<WindowId> activeWindow() override;
    void activate(WindowId window, std::function<void(bool)> done) override;
    std::optional<std::string> applicationClass(WindowId window) override;

private:
    explicit X11WindowFocus(Display* display);
    bool exists(WindowId window);
    bool hasWindowManager();

    XDisplay m_display;
};

} // namespace typlark::platform
