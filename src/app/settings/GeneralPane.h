// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

#include "app/settings/SettingsPage.h"

namespace typlark::ui {
class DeckSegmented;
class DeckSelect;
class DeckSwitch;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class CompetitorBannerSlot;
class SettingsSection;

// Startup, the theme, feedback after each expansion, and the search
// shortcut; with the competitor banner above while another expander runs.
class GeneralPane : public SettingsPage {
public:
    GeneralPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    ~GeneralPane() override;

    void refresh() override;
    CompetitorBannerSlot* competitorSlot() const { return m_competitor; }
    // The login switch's action.
    void setLaunchAtLogin(bool on);

    bool launchAtLogin() const { return m_launchAtLogin; }
    const std::optional<QString>& loginError() const { return m_loginError; }

private:
    void buildStartup();
    void buildAppearance();
    void buildFeedback();
    void buildShortcuts();
    void showNote();

    CompetitorBannerSlot* m_competitor = nullptr;
    bool m_launchAtLogin = false;
    std::optional<QString> m_loginError;
    SettingsSection* m_startup = nullptr;
    ui::DeckSwitch* m_login = nullptr;
    ui::TokenLabel* m_loginErrorText = nullptr;
    ui::DeckSwitch* m_dock = nullptr;
    ui::DeckSegmented* m_theme = nullptr;
    ui::DeckSelect* m_sound = nullptr;
    ui::DeckSwitch* m_flash = nullptr;
    SettingsSection* m_shortcuts = nullptr;
    QWidget* m_noteLine = nullptr;
    std::optional<QString> m_noteShown;
    int m_shortcutObserver = 0;
};

} // namespace typlark::app
