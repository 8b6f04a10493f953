// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace typlark::engine {

// What the user typed after the key that ended the abbreviation, while the
// expansion was on its way. Such keys reach the application before the
// insertion does, so the engines must leave them after the snippet rather
// than delete them or insert over them.
class TypingAhead {
public:
    virtual ~TypingAhead() = default;

    // The text typed since the abbreviation ended, once the keyboard
    // listener has seen `mark` (a platform::KeyInjector::markBurst mark; 0:
    // as far as it has seen). None when a key that does more than type text
    // was pressed (Return, Tab, BackSpace, an arrow, a chord), or the
    // listener did not catch up in time: the engines then leave the text
    // alone.
    virtual std::optional<std::string> since(std::uint32_t mark) = 0;

    // The engines' reason when `since` gave none.
    static constexpr const char* refused =
        "keys typed after the abbreviation were more than text, or were not seen in time; left as typed";
};

} // namespace typlark::engine
