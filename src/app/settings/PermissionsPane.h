// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/SettingsPage.h"

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

class CompetitorBannerSlot;
class SettingsSection;

// What the desktop lets Typlark do: one row per permission with its own
// actions, "Re-check" and the count, under a warning while another text
// expander runs. Each time it is shown it re-reads the permissions once
// (probing only after the user has asked for keyboard access).
class PermissionsPane : public SettingsPage {
public:
    PermissionsPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    ~PermissionsPane() override;

    void refresh() override;
    void recheck();
    CompetitorBannerSlot* competitorSlot() const { return m_competitor; }
    QString countLine() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();

    CompetitorBannerSlot* m_competitor = nullptr;
    SettingsSection* m_section = nullptr;
    QWidget* m_rowsHolder = nullptr;
    ui::TokenLabel* m_count = nullptr;
    int m_observer = 0;
};

} // namespace typlark::app
