// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "app/settings/SettingsPage.h"
#include "core/Settings.h"

namespace typlark::ui {
class Button;
class DeckNumberField;
class DeckSwitch;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class SettingsRow;
class SettingsSection;

// Phrase capture for suggested snippets: on or off, when a phrase counts,
// what was captured this session, and the apps never watched.
class SuggestionsPane : public SettingsPage {
public:
    static inline const QString dependsOnSwitch = QStringLiteral("Works while Watch what I type is on.");

    SuggestionsPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    ~SuggestionsPane() override;

    void refresh() override;
    // The actions behind the list's buttons.
    void removeApp(const std::string& appID);
    void addApp(const std::string& appID);
    void forgetCaptured();

private:
    void edit(const std::function<void(core::SuggestionSettings&)>& change);
    void showCaptured();
    void showApps(const std::vector<std::string>& apps);

    ui::DeckSwitch* m_watch = nullptr;
    SettingsRow* m_threshold = nullptr;
    ui::TokenLabel* m_thresholdValue = nullptr;
    ui::Button* m_fewer = nullptr;
    ui::Button* m_more = nullptr;
    SettingsRow* m_length = nullptr;
    ui::DeckNumberField* m_lengthField = nullptr;
    ui::TokenLabel* m_captured = nullptr;
    ui::Button* m_forget = nullptr;
    SettingsSection* m_never = nullptr;
    QWidget* m_noApps = nullptr;
    std::vector<QWidget*> m_appLines;
    std::vector<std::string> m_appsShown;
    int m_captureObserver = 0;
};

} // namespace typlark::app
