// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace typlark::tokens {

// Names of the single key presses a `{key ...}` token can make.
class KeyToken {
public:
    KeyToken() = delete;

    static constexpr std::array<std::string_view, 15> names = {
        "tab",  "return", "enter", "escape", "space", "delete", "forwardDelete", "up",
        "down", "left",   "right", "home",   "end",   "pageUp", "pageDown",
    };

    // Lower-case alias -> canonical name.
    static const std::map<std::string, std::string, std::less<>>& aliases();

    // The canonical key name for what a key token says ("Page Up" -> "pageUp",
    // "F12" -> "f12"), or no value for a name no key has.
    static std::optional<std::string> name(std::string_view spoken);

    // What stands for the key press in a preview: a tab, a line feed for
    // return and enter, a space; nothing for any other key.
    static std::string preview(std::string_view name);
};

} // namespace typlark::tokens
