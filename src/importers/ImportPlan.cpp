// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportPlan.h"

namespace typlark::importers {

// Counts snippets across every group; flagged snippets are counted separately by flaggedCount,
// from the map.
std::size_t ImportPlan::snippetCount() const
{
    std::size_t count = 0;
    for (const auto& group : groups) {
        count += group.snippets.size();
    }
    return count;
}

std::string ImportOutcome::summary() const
{
    // The added count always leads, even at zero ("0 added"); each later part appears only when
    // its count is above zero.
    std::string text = std::to_string(added) + " added";
    if (skippedIdentical > 0) {
        text += ", " + std::to_string(skippedIdentical) + " already here";
    }
    if (duplicateAbbreviations > 0) {
        text += ", " + std::to_string(duplicateAbbreviations) + " duplicate abbreviation";
        // Only this phrase takes a plural: 1 gives "1 duplicate abbreviation", 2 gives "2
        // duplicate abbreviations".
        if (duplicateAbbreviations != 1) {
            text += "s";
        }
    }
    if (flagged > 0) {
        text += ", " + std::to_string(flagged) + " to review";
    }
    return text;
}

} // namespace typlark::importers
