// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "KeyCombo.h"

namespace typlark::shortcuts {

// A global shortcut held by the desktop or another application.
struct ShortcutClaim {
    enum class Source {
        system, // the desktop's own keybindings
        preferences, // another application's settings file
        knownDefault, // a well-known default of an installed application
        grab, // a key grab another X client holds right now
    };

    KeyCombo combo;
    std::string owner; // as shown: the desktop's name or an application's
    std::optional<std::string> appID;
    std::string label; // what the shortcut does
    Source source = Source::preferences;
    bool enabled = true;

    // "<owner>-<label>-<display>": claims with the same id are one claim.
    std::string id() const;
    // "1Password's Quick Access (from its default)".
    std::string sentence() const;

    static std::string_view word(Source source);
    static std::string_view toRaw(Source source);
    static std::optional<Source> fromRaw(std::string_view raw);

    bool operator==(const ShortcutClaim&) const = default;
};

} // namespace typlark::shortcuts
