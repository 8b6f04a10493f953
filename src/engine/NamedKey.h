// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/KeyInjector.h"

namespace typlark::engine {

// The keys snippet content may press.
enum class NamedKey {
    tab,
    returnKey,
    enter,
    escape,
    space,
    deleteKey,
    forwardDelete,
    up,
    down,
    left,
    right,
    home,
    end,
    pageUp,
    pageDown,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    f13,
    f14,
    f15,
};

inline constexpr std::size_t namedKeyCount = 30;
const std::array<NamedKey, namedKeyCount>& allNamedKeys();

// "tab", "return", ..., "forwardDelete", "pageUp", "f12".
std::string_view toRaw(NamedKey key);
std::optional<NamedKey> namedKeyFromRaw(std::string_view raw);
// The key's X keysym.
platform::KeySym keyCode(NamedKey key);
// "Tab", "Forward Delete", "Page Up", "F12".
std::string word(NamedKey key);
// The key for a name written in a snippet: case and spaces do not matter,
// and common aliases ("esc", "pgdn", "backspace") are understood.
std::optional<NamedKey> namedKey(std::string_view name);

} // namespace typlark::engine
