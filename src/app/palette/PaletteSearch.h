// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Date.h"
#include "core/Settings.h"
#include "core/Snippet.h"
#include "core/SnippetGroup.h"

namespace typlark::core {
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

// One ranked palette result, with copies of the snippet and its group (the
// group's record without its snippets) so a later edit of the library does
// not change a list already shown.
struct PaletteHit {
    core::Snippet snippet;
    core::SnippetGroup group;
    std::string trigger; // what the user types to fire it in its group
    double score = 0;
};

// The palette's ranking: a full pass over the library on every call. Each
// field's match (exact, prefix, contained, or its characters in order) is
// weighed by the field, and by how often and how lately the snippet was
// expanded. The palette itself keeps a PaletteIndex, which folds the library
// once; these calls build one each time.
namespace PaletteSearch {

std::vector<PaletteHit> search(std::string_view query, const core::SnippetStore& store, core::Date now,
                               std::size_t limit);
std::vector<PaletteHit> search(std::string_view query, const std::vector<core::SnippetGroup>& groups,
                               const core::Settings& settings, core::Date now, std::size_t limit);

// The pieces, for tests.
double usageFactor(const core::Snippet& snippet, core::Date now);
// The factor for a normalised query against a field text folded the same
// way: 1.0 exact, 0.9 prefix, 0.7 contained, 0.5 less 0.05 per gap (at
// least 0.1) in order, 0 otherwise.
double matchFactor(std::string_view field, std::string_view query);
// Trims horizontal white space (not line breaks) and folds the case.
std::string normalise(std::string_view query);
std::string fold(std::string_view text);

} // namespace PaletteSearch

} // namespace typlark::app
