// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsState.h"

namespace typlark::app {

SettingsState::SettingsState(core::Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_toast(scheduler)
{
}

void SettingsState::setTab(SettingsTab tab)
{
    // Setting the tab that is already current emits nothing, so listeners hear tabChanged only
    // when the tab really moves.
    if (m_tab == tab) {
        return;
    }
    m_tab = tab;
    emit tabChanged(tab);
}

void SettingsState::setShowingHelp(bool showing)
{
    if (m_showingHelp == showing) {
        return;
    }
    m_showingHelp = showing;
    emit showingHelpChanged(showing);
}

void SettingsState::setScrollTarget(const std::optional<QString>& target)
{
    // Compares the whole optional: a new section, or clearing to none, notifies, but the same
    // section set twice does not.
    if (m_scrollTarget == target) {
        return;
    }
    m_scrollTarget = target;
    emit scrollTargetChanged();
}

} // namespace typlark::app
