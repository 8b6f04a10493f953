// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "matcher/MatchRule.h"

namespace typlark::matcher::test {

// A readable, fixed id: 00000000-0000-0000-0000-0000000000NN.
inline core::Uuid ruleId(std::uint32_t n)
{
    // Only bytes 12 to 15 are set, most significant first. For example, n = 258 gives 00 00 01 02
    // there, and equal n always gives equal ids.
    std::array<std::uint8_t, 16> bytes{};
    bytes[12] = static_cast<std::uint8_t>(n >> 24);
    bytes[13] = static_cast<std::uint8_t>(n >> 16);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return core::Uuid(bytes);
}

// The defaults make an immediate, case-sensitive, non-regex rule that keeps no terminator
// override.
inline MatchRule rule(std::uint32_t n, std::string trigger, TimingRule timing = TimingRule::immediate,
                      CaseRule caseRule = CaseRule::sensitive, bool isRegex = false,
                      std::optional<CharacterSet> terminators = std::nullopt)
{
    return MatchRule{ruleId(n), std::move(trigger), timing, caseRule, isRegex, std::move(terminators)};
}

} // namespace typlark::matcher::test
