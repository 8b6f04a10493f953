// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace typlark::core {

// Enumerations stored by their raw string. Each such enum specialises
// EnumTraits with `static constexpr std::array<E, N> cases` (in display
// order) and declares a `toRaw(E)` overload next to it.
template <typename E> struct EnumTraits;

template <typename E> constexpr auto allCases()
{
    return EnumTraits<E>::cases;
}

// Exact, case-sensitive match of a raw value; anything else is no value.
template <typename E> std::optional<E> fromRaw(std::string_view raw)
{
    for (const E value : EnumTraits<E>::cases) {
        if (toRaw(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace typlark::core
