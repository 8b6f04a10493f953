// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "matcher/CaseTransform.h"
#include "matcher/MatchRule.h"

namespace typlark::matcher {

// A completed trigger.
struct Match {
    core::Uuid ruleID;
    std::string typed; // what fired it, as typed; never the expansion key
    int charactersToDelete = 0; // characters before the caret to erase
    std::optional<Character> delimiter; // the expansion key; none for an immediate match
    bool keepsDelimiter = false; // put the key back after the expansion
    bool swallowsKey = false; // the key must not reach the application
    std::vector<std::string> captures; // regex groups 1..n; "" for a group that took no part
    std::map<std::string, std::string> namedCaptures;
    CaseTransform caseTransform = CaseTransform::none;

    // The key to type after the expansion: the delimiter when it is kept.
    std::string trailing() const;

    bool operator==(const Match&) const = default;
};

// A trigger typed in full and then followed by a key that does not fire it.
struct NearMiss {
    core::Uuid ruleID;
    std::string typed;
    Character key;

    bool operator==(const NearMiss&) const = default;
};

// Keys that, when they fire an expansion, are always swallowed and never
// kept: Tab would otherwise move the focus away from the field.
const CharacterSet& alwaysConsumedTerminators();

} // namespace typlark::matcher

template <> struct std::hash<typlark::matcher::Match> {
    std::size_t operator()(const typlark::matcher::Match& match) const noexcept;
};

template <> struct std::hash<typlark::matcher::NearMiss> {
    std::size_t operator()(const typlark::matcher::NearMiss& miss) const noexcept;
};
