// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "app/settings/SettingsPage.h"
#include "core/Settings.h"

class QRadioButton;
class QVBoxLayout;

namespace typlark::ui {
class Button;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class AppCatalogue;
class SettingsSection;

// Where Typlark expands (every app but some, or only some), and per app
// whether it expands there and how text goes in. Apps are stored by id and
// shown by name and icon.
class AppsPane : public SettingsPage {
public:
    AppsPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);

    void refresh() override;

    // The apps listed: the mode's list joined with the apps that have an
    // insertion choice, each once, sorted by display name in code-point
    // order (ties in joining order).
    static std::vector<std::string> listed(const core::Settings& settings,
                                           const std::function<QString(const std::string&)>& name);
    // The settings after switching mode: every listed app keeps the state of
    // its switch. The same mode: unchanged.
    static core::Settings switched(core::Settings settings, core::AppMode mode,
                                   const std::function<QString(const std::string&)>& name);

    // The pane's actions, each writing the settings and confirming (the
    // mode switch only when the mode changes).
    void switchMode(core::AppMode mode);
    void setExpands(const std::string& appID, bool on);
    void setChoice(const std::string& appID, core::InjectionChoice choice);
    void remove(const std::string& appID);
    void add(const std::string& appID);
    void pickApp();

    const std::vector<std::string>& shownApps() const { return m_shown; }

private:
    void write(const core::Settings& settings);
    QString nameOf(const std::string& appID);
    void rebuildRules();

    QRadioButton* m_allExcept = nullptr;
    QRadioButton* m_onlyThese = nullptr;
    SettingsSection* m_where = nullptr;
    QWidget* m_nothingWarning = nullptr;
    SettingsSection* m_rules = nullptr;
    QWidget* m_rulesBody = nullptr;
    ui::Button* m_add = nullptr;
    std::vector<std::string> m_shown;
    QString m_shownKey;
};

} // namespace typlark::app
