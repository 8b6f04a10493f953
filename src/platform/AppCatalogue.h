// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace typlark::platform {

// An installed application, from its desktop entry.
struct InstalledApp {
    std::string id; // the desktop-file id without ".desktop"
    std::string name; // the name shown to the user
    // A theme icon name, or an absolute path to an image; empty when the
    // entry names none.
    std::string icon;
    std::string executable; // empty when the entry runs nothing
    bool noDisplay = false; // NoDisplay=true: not meant for menus

    bool operator==(const InstalledApp&) const = default;
};

// An application running now with a window of its own.
struct RunningApp {
    std::string id;
    // Its entry's name, else its window's class; may be empty.
    std::string name;
    std::string icon; // as InstalledApp::icon
    int pid = 0; // 0 when the window does not say

    bool operator==(const RunningApp&) const = default;
};

// Installed and running applications by application id.
class AppCatalogue {
public:
    virtual ~AppCatalogue() = default;
    // None when no (visible to this user) desktop entry has the id.
    virtual std::optional<InstalledApp> installed(const std::string& id) = 0;
    // Regular applications running now: those with a normal, mapped
    // top-level window whose entry is not NoDisplay; one per id, in the
    // desktop's window order. Empty when the desktop cannot be asked.
    virtual std::vector<RunningApp> running() = 0;
};

} // namespace typlark::platform
