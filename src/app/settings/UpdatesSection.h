// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "app/settings/SettingsServices.h"
#include "core/Settings.h"
#include "core/Signal.h"

class QVBoxLayout;

namespace typlark::ui {
class Button;
class DeckSelect;
class DeckSwitch;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class SavedToast;
class SettingsRow;
class SettingsSection;

// The update settings and controls the About page places: automatic checks
// and downloads, the release channel, the last check's answer with Check
// Now, Release Notes and Install, and, for a copy outside the Applications
// folder, the offer to move it there.
class UpdatesSection : public QWidget {
public:
    static constexpr int dayInSeconds = 86400;

    UpdatesSection(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    ~UpdatesSection() override;

    void refresh();

private:
    void edit(const std::function<void(core::UpdateSettings&)>& change, bool reconfigure);
    void showStatus();

    SettingsServices& m_services;
    SavedToast& m_toast;
    SettingsSection* m_updates = nullptr;
    ui::DeckSwitch* m_checks = nullptr;
    SettingsRow* m_downloadsRow = nullptr;
    ui::DeckSwitch* m_downloads = nullptr;
    ui::DeckSelect* m_channel = nullptr;
    ui::TokenLabel* m_status = nullptr;
    ui::TokenLabel* m_running = nullptr;
    ui::TokenLabel* m_lastCheck = nullptr;
    ui::Button* m_checkNow = nullptr;
    ui::Button* m_notes = nullptr;
    ui::Button* m_install = nullptr;
    ui::TokenLabel* m_note = nullptr;
    core::Subscription m_statusObserver;
};

} // namespace typlark::app
