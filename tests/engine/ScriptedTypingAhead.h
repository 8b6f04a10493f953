// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/TypingAhead.h"

namespace typlark::engine {

// What the user typed ahead, set by the test; remembers the marks asked with.
struct ScriptedTypingAhead final : TypingAhead {
    std::optional<std::string> typed = std::string();
    std::vector<std::uint32_t> marks;

    std::optional<std::string> since(std::uint32_t mark) override
    {
        marks.push_back(mark);
        return typed;
    }
};

} // namespace typlark::engine
