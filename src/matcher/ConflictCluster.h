// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Uuid.h"

namespace typlark::matcher {

// Conflicting rules gathered for display: one card per cluster.
struct ConflictCluster {
    enum class Kind {
        sameTrigger, // one trigger used more than once
        shadowed, // the culprit expands before anything longer can be typed
    };

    Kind kind = Kind::sameTrigger;
    std::vector<core::Uuid> members; // in display order
    std::optional<core::Uuid> culprit;

    // Stable across member order and kind: the members' upper-case UUID
    // texts, sorted, joined with "-".
    std::string id() const;

    bool operator==(const ConflictCluster&) const = default;
};

} // namespace typlark::matcher

template <> struct std::hash<typlark::matcher::ConflictCluster> {
    std::size_t operator()(const typlark::matcher::ConflictCluster& cluster) const noexcept;
};
