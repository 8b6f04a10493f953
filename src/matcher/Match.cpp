// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/Match.h"

namespace {

// Boost-style mixing, enough for hash containers of these values.
void combine(std::size_t& seed, std::size_t value)
{
    // Mixes value into seed in place, and the result depends on the order of calls, so each hash
    // below combines its fields in a fixed order.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <typename T> void combineHash(std::size_t& seed, const T& value)
{
    combine(seed, std::hash<T>{}(value));
}

} // namespace

namespace typlark::matcher {

std::string Match::trailing() const
{
    // Empty when the key is not kept, or when there is no key, as for an immediate match.
    return (keepsDelimiter && delimiter) ? *delimiter : std::string();
}

const CharacterSet& alwaysConsumedTerminators()
{
    // Built once, on the first call, and the same set is returned to every caller.
    static const CharacterSet tab{"\t"};
    return tab;
}

} // namespace typlark::matcher

std::size_t std::hash<typlark::matcher::MatchRule>::operator()(const typlark::matcher::MatchRule& rule) const noexcept
{
    std::size_t seed = 0;
    combineHash(seed, rule.id);
    combineHash(seed, rule.trigger);
    combine(seed, static_cast<std::size_t>(rule.timing));
    combine(seed, static_cast<std::size_t>(rule.caseRule));
    combine(seed, rule.isRegex ? 1 : 0);
    // Size plus one, so an absent set adds 0 and an empty set adds 1, which keeps the two apart.
    combine(seed, rule.terminators ? rule.terminators->size() + 1 : 0);
    if (rule.terminators) {
        for (const auto& c : *rule.terminators) {
            combineHash(seed, c);
        }
    }
    return seed;
}

std::size_t std::hash<typlark::matcher::Match>::operator()(const typlark::matcher::Match& match) const noexcept
{
    std::size_t seed = 0;
    combineHash(seed, match.ruleID);
    combineHash(seed, match.typed);
    combine(seed, static_cast<std::size_t>(match.charactersToDelete));
    // A fixed marker text is hashed in place of an absent delimiter.
    combineHash(seed, match.delimiter.value_or(std::string("\x01none")));
    // Both flags packed as bits: keepsDelimiter is 1, swallowsKey is 2, and both together give 3.
    combine(seed, (match.keepsDelimiter ? 1 : 0) | (match.swallowsKey ? 2 : 0));
    for (const auto& c : match.captures) {
        combineHash(seed, c);
    }
    // std::map iterates in key order, so equal maps feed the same sequence.
    for (const auto& [name, value] : match.namedCaptures) {
        combineHash(seed, name);
        combineHash(seed, value);
    }
    combine(seed, static_cast<std::size_t>(match.caseTransform));
    return seed;
}

std::size_t std::hash<typlark::matcher::NearMiss>::operator()(const typlark::matcher::NearMiss& miss) const noexcept
{
    std::size_t seed = 0;
    combineHash(seed, miss.ruleID);
    combineHash(seed, miss.typed);
    combineHash(seed, miss.key);
    return seed;
}
