// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "matcher/Conflict.h"
#include "matcher/ConflictCluster.h"

namespace typlark::app {

// What the editor needs of expansion: a matcher rebuilt after every library
// change it makes, and the trigger conflicts found by the last rebuild.
class ExpansionLink {
public:
    virtual ~ExpansionLink() = default;
    virtual void rebuildMatcher() = 0;
    virtual const std::vector<matcher::Conflict>& conflicts() const = 0;
    virtual const std::vector<matcher::ConflictCluster>& conflictClusters() const = 0;
};

// For a run without expansion (tests, or before start-up made it): nothing
// to rebuild and no conflicts.
class InertExpansionLink final : public ExpansionLink {
public:
    void rebuildMatcher() override { }
    const std::vector<matcher::Conflict>& conflicts() const override { return m_conflicts; }
    const std::vector<matcher::ConflictCluster>& conflictClusters() const override { return m_clusters; }

private:
    std::vector<matcher::Conflict> m_conflicts;
    std::vector<matcher::ConflictCluster> m_clusters;
};

} // namespace typlark::app
