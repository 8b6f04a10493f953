// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <set>

#include "platform/WindowFocus.h"

namespace typlark::platform {

// Windows in memory: `active` has focus, `gone` lists closed ones.
class FakeWindowFocus final : public WindowFocus {
public:
    // Empty means no window has focus.
    std::optional<WindowId> active;
    std::set<WindowId> gone;
    // A window with no entry here has no class and gets nullopt.
    std::map<WindowId, std::string> classes;

    std::optional<WindowId> activeWindow() override { return active; }
    // A window in gone fails and focus stays where it was. Any other window gets focus, even one
    // listed nowhere. done runs before activate() returns.
    void activate(WindowId window, std::function<void(bool)> done) override
    {
        if (gone.contains(window)) {
            done(false);
            return;
        }
        active = window;
        done(true);
    }
    std::optional<std::string> applicationClass(WindowId window) override
    {
        const auto it = classes.find(window);
        return it == classes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

} // namespace typlark::platform
