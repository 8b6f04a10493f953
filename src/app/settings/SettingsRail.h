// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <map>
#include <vector>

#include "app/common/SettingsTab.h"

class QVBoxLayout;

namespace typlark::app {

class SettingsState;
class ShortcutSlot;

// The dark rail of the settings window: the brand and version, one entry
// per page, and a foot with the Search Snippets keys.
class SettingsRail : public QWidget {
public:
    static constexpr int railWidth = 214;

    SettingsRail(SettingsState& state, std::vector<SettingsTab> tabs, const QString& versionLine,
                 ShortcutSlot* shortcut, QWidget* parent = nullptr);
    ~SettingsRail() override;

    // The entry of a tab; null when the rail does not list it.
    QWidget* entry(SettingsTab tab) const;
    // What the foot shows: the combination, or "Not set".
    QString shortcutShown() const { return m_shortcutShown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showShortcut();

    SettingsState& m_state;
    ShortcutSlot* m_shortcut;
    std::map<SettingsTab, QWidget*> m_entries;
    QVBoxLayout* m_shortcutBox = nullptr;
    QString m_shortcutShown;
    int m_shortcutObserver = 0;
};

} // namespace typlark::app
