// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "app/editor/ExpansionLink.h"

namespace typlark::app {

class ExpansionController;

// The editor's link to the running expansion controller. Until start-up has
// made one (and in runs without expansion) it rebuilds nothing and reports
// no conflicts.
class AppExpansionLink final : public ExpansionLink {
public:
    // expansion: the running expansion controller, null until then.
    explicit AppExpansionLink(std::function<ExpansionController*()> expansion)
        : m_expansion(std::move(expansion))
    {
    }

    void rebuildMatcher() override;
    const std::vector<matcher::Conflict>& conflicts() const override;
    const std::vector<matcher::ConflictCluster>& conflictClusters() const override;

private:
    std::function<ExpansionController*()> m_expansion;
    InertExpansionLink m_none;
};

} // namespace typlark::app
