// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../core/StoreTempDir.h"
#include "importers/ImportPlan.h"

namespace typlark::test {

// Paths are rooted at TYPLARK_TEST_FIXTURES, a macro the build has to define, under its importers
// folder.
inline std::filesystem::path importFixture(const std::string& relative)
{
    return std::filesystem::path(TYPLARK_TEST_FIXTURES) / "importers" / relative;
}

// Every snippet of the plan, in group order.
inline std::vector<core::Snippet> planSnippets(const importers::ImportPlan& plan)
{
    std::vector<core::Snippet> all;
    for (const auto& group : plan.groups) {
        all.insert(all.end(), group.snippets.begin(), group.snippets.end());
    }
    return all;
}

// Returns the first snippet with exactly that abbreviation in group order, or nullptr. The pointer
// points into the plan, so it is good only while the plan lives unchanged.
inline const core::Snippet* snippetWithAbbreviation(const importers::ImportPlan& plan, const std::string& abbreviation)
{
    for (const auto& group : plan.groups) {
        for (const auto& snippet : group.snippets) {
            if (snippet.abbreviation == abbreviation) {
                return &snippet;
            }
        }
    }
    return nullptr;
}

// Looks up reasons by the snippet's id. A null snippet, or one that was never flagged, gives an
// empty list.
inline std::vector<std::string> reasonsFor(const importers::ImportPlan& plan, const core::Snippet* snippet)
{
    if (!snippet) {
        return {};
    }
    const auto found = plan.flagged.find(snippet->id);
    return found == plan.flagged.end() ? std::vector<std::string>{} : found->second;
}

} // namespace typlark::test
