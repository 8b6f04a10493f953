// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/SnippetGroup.h"
#include "core/Uuid.h"

namespace typlark::importers {

// What a reader found: groups and snippets in the library's own records, and
// for each snippet that needs a look the reasons, one sentence each.
struct ImportPlan {
    std::string format; // the reader's formatName
    std::string source; // the file or folder name as the reader gives it
    std::vector<core::SnippetGroup> groups;
    std::map<core::Uuid, std::vector<std::string>> flagged;
    // Sentences about the file as a whole, for the preview: what was left
    // out and why, what comes in without an abbreviation.
    std::vector<std::string> notices;
    // True: abbreviations stay as written and fire with no prefix. False:
    // they move onto the library's global prefix.
    bool keepsTriggersLiterally = true;
    // Typlark's own export: prefixes, keys and timing arrive as they were
    // written, whatever keepsTriggersLiterally says.
    bool keepsOwnRules = false;

    std::size_t snippetCount() const;
    std::size_t flaggedCount() const { return flagged.size(); }

    bool operator==(const ImportPlan&) const = default;
};

// What applying a plan did.
struct ImportOutcome {
    int added = 0;
    int skippedIdentical = 0;
    int duplicateAbbreviations = 0;
    int flagged = 0;
    int groupsCreated = 0;
    int groupsMerged = 0;
    std::optional<std::string> backupName;

    // "12 added, 3 already here, 1 duplicate abbreviation, 2 to review"
    std::string summary() const;

    bool operator==(const ImportOutcome&) const = default;
};

} // namespace typlark::importers
