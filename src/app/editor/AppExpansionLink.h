// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/editor/ExpansionLink.h"

namespace typlark::app {

class AppController;

// The editor's link to the running expansion controller. Until start-up has
// made one (and in runs without expansion) it rebuilds nothing and reports
// no conflicts.
class AppExpansionLink final : public ExpansionLink {
public:
    explicit AppExpansionLink(AppController& app)
        : m_app(app)
    {
    }

    void rebuildMatcher() override;
    const std::vector<matcher::Conflict>& conflicts() const override;
    const std::vector<matcher::ConflictCluster>& conflictClusters() const override;

private:
    AppController& m_app;
    InertExpansionLink m_none;
};

} // namespace typlark::app
