// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/AppExpansionLink.h"

#include "app/expansion/ExpansionController.h"

namespace typlark::app {

void AppExpansionLink::rebuildMatcher()
{
    // The controller is fetched on each call, so a link made before start-up starts rebuilding
    // once the getter returns one.
    if (ExpansionController* expansion = m_expansion()) {
        expansion->rebuildMatcher();
    }
}

const std::vector<matcher::Conflict>& AppExpansionLink::conflicts() const
{
    const ExpansionController* expansion = m_expansion();
    // Without a controller the inert member answers instead. Its lists live as long as this link,
    // so the returned reference stays valid.
    return expansion ? expansion->conflicts() : m_none.conflicts();
}

const std::vector<matcher::ConflictCluster>& AppExpansionLink::conflictClusters() const
{
    const ExpansionController* expansion = m_expansion();
    return expansion ? expansion->conflictClusters() : m_none.conflictClusters();
}

} // namespace typlark::app
