// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace typlark::tokens {

// The text modifiers that follow a token after "|": `{Name|upper|trim}`.
class Modifier {
public:
    Modifier() = delete;

    static constexpr std::array<std::string_view, 8> names = {
        "uppercase", "lowercase", "capitalize", "titlecase", "trim", "urlencode", "jsonescape", "firstline",
    };

    // The value changed by the modifier `name` (any case, short forms such as
    // "upper" too); an unknown name leaves the value as it is.
    static std::string apply(std::string_view name, std::string_view value);
};

} // namespace typlark::tokens
