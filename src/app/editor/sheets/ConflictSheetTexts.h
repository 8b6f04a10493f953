// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "matcher/ConflictCluster.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

// ";sig is used more than once", ";d expands before anything longer can be
// typed": the trigger of the first member that still resolves, else "?".
std::string conflictTitle(const matcher::ConflictCluster& cluster, const core::SnippetStore& store);
std::string conflictExplanation(const matcher::ConflictCluster& cluster, const core::SnippetStore& store);
// The header's count line.
std::string conflictSummary(std::size_t clusters, std::size_t snippetsInConflict);

// The control at the end of a member's row.
enum class MemberControl {
    keepThisOne, // enabled
    keepDisabled, // another member belongs to a pack and cannot be renamed
    makeItWait,
    inPack, // a pack's culprit: its timing is the pack's
    blocked,
};

// One member row of a cluster's card.
struct ConflictMemberRow {
    core::Uuid id;
    std::string label;
    std::string groupName; // empty when no group holds it
    std::string preview; // "No content" when empty
    MemberControl control = MemberControl::blocked;
    std::string tooltip;
};

// The rows of the members the store still holds, in the cluster's order.
std::vector<ConflictMemberRow> conflictMemberRows(const matcher::ConflictCluster& cluster,
                                                  const core::SnippetStore& store);

} // namespace typlark::app
