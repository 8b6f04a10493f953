// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/ConflictCluster.h"

#include <algorithm>

namespace typlark::matcher {

// Sorting the texts makes the id the same whatever the member order; kind and culprit never enter
// it, and an empty member list gives an empty string.
std::string ConflictCluster::id() const
{
    std::vector<std::string> texts;
    texts.reserve(members.size());
    for (const core::Uuid& member : members) {
        texts.push_back(member.toString());
    }
    std::sort(texts.begin(), texts.end());
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += '-';
        }
        out += texts[i];
    }
    return out;
}

} // namespace typlark::matcher

// Unlike id(), this hash depends on member order, as operator== does, since it compares the vector
// element by element.
std::size_t std::hash<typlark::matcher::ConflictCluster>::operator()(
    const typlark::matcher::ConflictCluster& cluster) const noexcept
{
    std::size_t seed = static_cast<std::size_t>(cluster.kind);
    for (const auto& id : cluster.members) {
        seed = seed * 31 + std::hash<typlark::core::Uuid>{}(id);
    }
    // An absent culprit adds 0.
    seed = seed * 31 + (cluster.culprit ? std::hash<typlark::core::Uuid>{}(*cluster.culprit) : 0);
    return seed;
}
