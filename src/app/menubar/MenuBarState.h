// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace typlark::app {

// What the tray mark shows.
struct MenuBarState {
    enum class Kind {
        normal, // everything granted, expansion on
        disabled, // expansion switched off by the user
        permissionMissing, // keyboard monitoring or accessibility not granted
        secureInput, // another process holds secure input; see holder
    };

    Kind kind = Kind::normal;
    std::string holder; // secureInput only: the holder's display name

    static MenuBarState normal() { return {Kind::normal, {}}; }
    static MenuBarState disabled() { return {Kind::disabled, {}}; }
    static MenuBarState permissionMissing() { return {Kind::permissionMissing, {}}; }
    static MenuBarState secureInputHeldBy(std::string holder) { return {Kind::secureInput, std::move(holder)}; }

    // Missing permissions win over secure input, which wins over the user's
    // switch. A holder without a name is "an app".
    static MenuBarState derive(bool permissionsSatisfied, bool secureInputEnabled, std::string_view holder,
                               bool expansionEnabled);

    // The word written to the diagnostic state ("permission-missing" …).
    std::string_view word() const;

    bool operator==(const MenuBarState&) const = default;
};

} // namespace typlark::app
