// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/SettingsPage.h"

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

class SettingsSection;

// What the desktop lets Typlark do: one row per permission with its own
// actions, "Re-check" and the count, under a warning while another text
// expander runs. Shown, it re-reads the permissions once (probing only
// after the user has asked for keyboard access).
class PermissionsPane : public SettingsPage {
public:
    PermissionsPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    ~PermissionsPane() override;

    void refresh() override;
    void recheck();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();

    QWidget* m_banner = nullptr;
    SettingsSection* m_section = nullptr;
    QWidget* m_rowsHolder = nullptr;
    ui::TokenLabel* m_count = nullptr;
    int m_observer = 0;
    bool m_refreshed = false;
};

} // namespace typlark::app
