// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "app/common/SettingsTab.h"
#include "app/settings/SavedToast.h"

namespace typlark::app {

// What one settings window shows: its tab, whether the page guide is up,
// a section the page is to scroll to, and the "Saved" toast every pane
// shares. Each field notifies only when its value really changes.
class SettingsState : public QObject {
    Q_OBJECT
public:
    explicit SettingsState(core::Scheduler& scheduler, QObject* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    bool showingHelp() const { return m_showingHelp; }
    void setShowingHelp(bool showing);
    const std::optional<QString>& scrollTarget() const { return m_scrollTarget; }
    void setScrollTarget(const std::optional<QString>& target);
    SavedToast& toast() { return m_toast; }

signals:
    void tabChanged(typlark::app::SettingsTab tab);
    void showingHelpChanged(bool showing);
    void scrollTargetChanged();

private:
    SettingsTab m_tab = SettingsTab::general;
    bool m_showingHelp = false;
    std::optional<QString> m_scrollTarget;
    SavedToast m_toast;
};

} // namespace typlark::app
