// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/ConflictTexts.h"

#include <optional>
#include <unordered_set>

namespace typlark::app {

ConflictTextMap conflictTexts(const std::vector<matcher::Conflict>& conflicts,
                              const std::vector<core::SnippetGroup>& groups)
{
    ConflictTextMap texts;
    if (conflicts.empty()) {
        return texts;
    }
    std::unordered_map<core::Uuid, std::string> labels;
    {
        // Collects both ids of every conflict, so the single library pass below stores labels only
        // for snippets that appear in some conflict.
        std::unordered_set<core::Uuid> wanted;
        for (const auto& conflict : conflicts) {
            wanted.insert(conflict.first());
            wanted.insert(conflict.second());
        }
        for (const auto& group : groups) {
            for (const auto& snippet : group.snippets) {
                // The first snippet with an id is the one the store finds.
                if (wanted.count(snippet.id) != 0 && labels.count(snippet.id) == 0) {
                    labels.emplace(snippet.id, snippet.displayLabel());
                }
            }
        }
    }
    // Returns null when an id has no snippet in the library; the texts below fall back to generic
    // wording in that case.
    const auto label = [&](const core::Uuid& id) -> const std::string* {
        const auto it = labels.find(id);
        return it == labels.end() ? nullptr : &it->second;
    };

    for (const auto& conflict : conflicts) {
        // For a shadowed pair, the longer snippet's text names the shorter one, and the shorter
        // one gets a fixed sentence.
        if (conflict.kind() == matcher::Conflict::Kind::shadowed) {
            const std::string* shorter = label(conflict.shorter());
            texts[conflict.longer()] = "Never fires: " + (shorter ? *shorter : std::string("a shorter snippet"))
                + " expands first";
            texts[conflict.shorter()] = "Expands immediately, so it shadows a longer abbreviation";
            continue;
        }
        // The labels found for this conflict's rules, in rule order; ids without a snippet are
        // left out.
        std::vector<const std::string*> collected;
        for (const auto& id : conflict.ruleIDs()) {
            if (const std::string* found = label(id)) {
                collected.push_back(found);
            }
        }
        for (const auto& id : conflict.ruleIDs()) {
            const std::string* own = label(id);
            std::optional<std::string> other;
            // Each rule names the first collected label that differs from its own, so no snippet
            // reads as conflicting with itself. For rules labelled "Sig", "Sig" and "Addr", both
            // "Sig" rules name "Addr" and the "Addr" rule names "Sig". If every label matches, the
            // text says "another snippet".
            for (const std::string* candidate : collected) {
                if (!own || *candidate != *own) {
                    other = *candidate;
                    break;
                }
            }
            texts[id] = "Same trigger as " + other.value_or("another snippet");
        }
    }
    return texts;
}

} // namespace typlark::app
