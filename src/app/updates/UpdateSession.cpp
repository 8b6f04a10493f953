// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateSession.h"

#include <algorithm>

namespace typlark::app::updates {

// upToDate is logged hyphenated, as up-to-date. failed leaves the switch, so the final return also
// covers a value outside the enum.
std::string stageName(const UpdateStage& stage)
{
    using Kind = UpdateStage::Kind;
    switch (stage.kind) {
    case Kind::checking:
        return "checking";
    case Kind::found:
        return "found";
    case Kind::downloading:
        return "downloading";
    case Kind::extracting:
        return "extracting";
    case Kind::ready:
        return "ready";
    case Kind::installing:
        return "installing";
    case Kind::upToDate:
        return "up-to-date";
    case Kind::failed:
        break;
    }
    return "failed";
}

UpdateSession::UpdateSession(std::string current, QObject* parent)
    : QObject(parent)
    , m_current(std::move(current))
{
    const Action nothing = [] {};
    // Chained assignment gives all seven actions the same no-op, so callers can invoke one without
    // first checking for an empty function.
    onInstall = onLater = onSkip = onCancel = onClose = onRetry = onLearnMore = nothing;
}

std::optional<double> UpdateSession::fraction() const
{
    switch (m_stage.kind) {
    case UpdateStage::Kind::extracting:
        // An extraction share of zero shows the indeterminate sweep rather than an empty bar.
        return m_extraction > 0 ? std::optional<double>(m_extraction) : std::nullopt;
    case UpdateStage::Kind::downloading:
        if (m_expected == 0) {
            return std::nullopt;
        }
        // With no expected size the bar sweeps. Otherwise received over expected is capped at 1,
        // so 1 MB of 4 MB draws a quarter and 3 MB of 2 MB draws full.
        return std::min(1.0, static_cast<double>(m_received) / static_cast<double>(m_expected));
    default:
        return std::nullopt;
    }
}

void UpdateSession::requestClose()
{
    using Kind = UpdateStage::Kind;
    // Copy first: an action may replace the session's actions.
    Action action;
    switch (m_stage.kind) {
    case Kind::found:
    case Kind::ready:
        action = onLater;
        break;
    case Kind::checking:
    case Kind::downloading:
        action = onCancel;
        break;
    case Kind::extracting:
    case Kind::installing:
        // Closing is ignored during extracting and installing.
        return;
    case Kind::upToDate:
    case Kind::failed:
        action = onClose;
        break;
    }
    // The check covers a driver that assigned an empty function.
    if (action) {
        action();
    }
}

} // namespace typlark::app::updates
