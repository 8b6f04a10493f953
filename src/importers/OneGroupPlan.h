// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ImportPlan.h"
#include "core/Date.h"

// The records of the readers that make one plain group of plain snippets.
namespace typlark::importers::oneGroup {

core::Snippet snippet(std::string abbreviation, std::string content, std::string label, core::Date now);
core::SnippetGroup group(std::string name, std::vector<core::Snippet> snippets, core::Date now);
ImportPlan plan(std::string_view format, std::string source, std::string groupName,
                std::vector<core::Snippet> snippets);
// How many of the plan's snippets have no abbreviation.
std::size_t withoutAbbreviation(const ImportPlan& plan);
// Adds the notice "2 snippets have no abbreviation: …" when the plan holds
// snippets without one, which only the search palette can insert.
void noteMissingAbbreviations(ImportPlan& plan);

} // namespace typlark::importers::oneGroup
