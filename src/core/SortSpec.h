// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "Result.h"
#include "SortKey.h"

namespace typlark::core {

struct Snippet;
struct SnippetGroup;

// One key in one direction.
struct SortSpec {
    SortKey key = SortKey::name;
    bool ascending = true;

    // Name, ascending: what a column without a stored choice uses.
    static SortSpec standard() { return {}; }
    SortSpec flipped() const { return {key, !ascending}; }

    // Stable sorts: ties on the key are broken by label (snippets) or name
    // (groups), always A to Z; ties on that keep their input order.
    std::vector<Snippet> sorted(std::vector<Snippet> snippets) const;
    std::vector<SnippetGroup> sorted(std::vector<SnippetGroup> groups) const;
    // The same orders as positions into the input, for callers that must not
    // copy what they sort.
    std::vector<std::size_t> order(const std::vector<const Snippet*>& snippets) const;
    std::vector<std::size_t> order(const std::vector<const SnippetGroup*>& groups) const;

    // Both keys required on reading and always written.
    nlohmann::json toJson() const;
    static Result<SortSpec, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const SortSpec&) const = default;
};

} // namespace typlark::core
