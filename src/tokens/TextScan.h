// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small UTF-8 helpers shared by the renderer's parts.
namespace typlark::tokens::detail {

inline void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Without tab and space separators (category Zs) at both ends; line breaks stay.
std::string_view trimHorizontal(std::string_view text);

// Without white space and line breaks at both ends.
std::string_view trimWhitespace(std::string_view text);

// A whole-string signed decimal integer: an optional "+" or "-", then ASCII
// digits only. No value when anything else is there or it does not fit.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

// Locale-independent lower case, cheap for ASCII.
std::string lowercased(std::string_view text);

} // namespace typlark::tokens::detail
