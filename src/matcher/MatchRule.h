// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/OutOfLine.h"
#include "core/Uuid.h"

namespace typlark::matcher {

// One typed character: a single extended grapheme cluster, UTF-8.
using Character = std::string;
using CharacterSet = std::set<Character>;

// When a rule fires. Same cases, same order, as the records' expansion timing.
enum class TimingRule : std::uint8_t {
    immediate, // on the last character of the trigger
    atDelimiterKeep, // on an expansion key typed right after; the key stays
    atDelimiterDrop, // on an expansion key typed right after; the key goes too
};

// How typed case counts. Same cases, same order, as the records' case mode.
enum class CaseRule : std::uint8_t {
    sensitive, // only the exact case
    ignore, // any case; the expansion is inserted as stored
    adapt, // any case; typed capitals carry over to the expansion
};

struct MatchRule {
    core::Uuid id;
    std::string trigger; // prefix and abbreviation, or the pattern of a regex rule
    TimingRule timing = TimingRule::atDelimiterKeep;
    CaseRule caseRule = CaseRule::sensitive;
    bool isRegex = false;
    // The rule's own expansion keys; none means the matcher's delimiters.
    // Out of line: a large library has one rule per snippet, nearly all
    // without keys of their own.
    core::OutOfLine<CharacterSet> terminators;

    bool operator==(const MatchRule&) const = default;
};

} // namespace typlark::matcher

template <> struct std::hash<typlark::matcher::MatchRule> {
    std::size_t operator()(const typlark::matcher::MatchRule& rule) const noexcept;
};
