// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "matcher/MatchRule.h"

namespace typlark::matcher {

// How an expansion's case follows what was typed.
enum class CaseTransform {
    none,
    capitalized, // first character upper-cased, the rest unchanged
    uppercased, // everything upper-cased
};

std::string apply(CaseTransform transform, std::string_view text);

// The transform a match carries, from its rule's case rule and trigger and
// the text as typed.
CaseTransform chooseCaseTransform(CaseRule caseRule, std::string_view trigger, std::string_view typed);

} // namespace typlark::matcher
