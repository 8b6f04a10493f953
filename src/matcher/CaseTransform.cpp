// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/CaseTransform.h"

#include <algorithm>
#include <vector>

#include "core/Unicode.h"
#include "matcher/CharacterKeys.h"
#include "matcher/GraphemeSplitter.h"

namespace typlark::matcher {

namespace {

// Keeps the grapheme clusters whose first code point is alphabetic, in order; digits, spaces and
// punctuation drop out.
std::vector<std::string> letters(std::string_view text)
{
    std::vector<std::string> out;
    for (std::string& c : core::unicode::graphemes(text)) {
        if (detail::isLetter(c)) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

} // namespace

std::string apply(CaseTransform transform, std::string_view text)
{
    switch (transform) {
    case CaseTransform::none:
        break;
    case CaseTransform::capitalized: {
        if (text.empty()) {
            return {};
        }
        // The second boundary is taken as the end of the first character. With fewer than two
        // boundaries, the whole text is upper-cased.
        detail::GraphemeSplitter splitter;
        std::vector<std::size_t> boundaries;
        splitter.boundaries(text, boundaries);
        const std::size_t first = boundaries.size() > 1 ? boundaries[1] : text.size();
        // Only the first character changes; the rest is kept as typed.
        return core::unicode::uppercased(text.substr(0, first)) + std::string(text.substr(first));
    }
    case CaseTransform::uppercased:
        return core::unicode::uppercased(text);
    }
    return std::string(text);
}

// Rules are tried in order. With trigger "btw", typing "Btw" gives capitalized and "BTW" gives
// uppercased. A single upper-case letter such as "B" gives capitalized, because all-caps needs at
// least two letters. Typing "btw" gives none, since the first letter must be upper case.
CaseTransform chooseCaseTransform(CaseRule caseRule, std::string_view trigger, std::string_view typed)
{
    if (caseRule != CaseRule::adapt) {
        return CaseTransform::none;
    }
    const std::vector<std::string> typedLetters = letters(typed);
    if (typedLetters.empty() || !detail::isUppercase(typedLetters.front())) {
        return CaseTransform::none;
    }
    if (typedLetters.size() >= 2 && std::all_of(typedLetters.begin(), typedLetters.end(), [](const std::string& c) {
            return detail::isUppercase(c);
        })) {
        return CaseTransform::uppercased;
    }
    // Typed exactly as stored (a trigger that itself starts with a capital):
    // nothing to carry over.
    const std::vector<std::string> triggerLetters = letters(trigger);
    // Letters are compared case-sensitively but by canonical equivalence. With trigger "Btw",
    // typing "Btw" gives none, while typing "BtW" gives capitalized.
    if (!triggerLetters.empty() && detail::isUppercase(triggerLetters.front())
        && triggerLetters.size() == typedLetters.size()
        && std::equal(
            triggerLetters.begin(), triggerLetters.end(), typedLetters.begin(),
            [](const std::string& a, const std::string& b) { return core::unicode::canonicallyEqual(a, b); })) {
        return CaseTransform::none;
    }
    return CaseTransform::capitalized;
}

} // namespace typlark::matcher
