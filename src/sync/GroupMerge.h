// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "core/Date.h"
#include "core/Snippet.h"
#include "core/SnippetGroup.h"

// How sync decides "the same", and the three-way merge of a group changed on
// both sides. Use counters never make two versions differ; creation and
// modification times count in whole seconds.
namespace typlark::sync {

// The whole seconds since 1970, rounded toward minus infinity.
core::Date floored(core::Date date);

// Equal group fields, ignoring the snippets and modifiedAt, createdAt in the
// same second.
bool sameFields(const core::SnippetGroup& a, const core::SnippetGroup& b);
// Equal snippets, ignoring the use counters, dates in the same second.
bool sameContent(const core::Snippet& a, const core::Snippet& b);
// sameFields and, position by position, sameContent snippets.
bool syncEquals(const core::SnippetGroup& a, const core::SnippetGroup& b);
// The receiver with the larger use count and the later last use of the two.
core::Snippet mergingStats(const core::Snippet& receiver, const core::Snippet& other);

namespace GroupMerge {

struct Result {
    core::SnippetGroup merged;
    // The merged group holding only the losing versions; none without a
    // conflict.
    std::optional<core::SnippetGroup> setAside;

    bool operator==(const Result&) const = default;
};

// base: the copy both sides last agreed on; local: the library's; remote:
// the other side's. Snippets changed on both sides go to the later floored
// modifiedAt (same second: the other side's); the loser is set aside.
Result merge(const std::optional<core::SnippetGroup>& base, const core::SnippetGroup& local,
             const core::SnippetGroup& remote);

} // namespace GroupMerge

} // namespace typlark::sync
