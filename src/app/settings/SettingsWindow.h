// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "app/settings/SettingsPage.h"
#include "app/settings/SettingsState.h"
#include "app/windows/EscapableWindow.h"

namespace typlark::app {

class SettingsRoot;

// The one settings window, "Typlark Settings": made on the first request
// and kept (closing only hides it), so its state and toast live as long as
// the application.
class SettingsWindow : public EscapableWindow {
public:
    static inline const QString title = QStringLiteral("Typlark Settings");
    static constexpr QSize defaultSize{960, 680};
    static constexpr QSize minimumContentSize{960, 600};
    static constexpr QSize maximumContentSize{1240, 3000};
    static constexpr std::chrono::milliseconds scrollDelay{200};
    static constexpr std::chrono::milliseconds guideDelay{300};

    // present brings the window on screen (the window registry's present).
    SettingsWindow(SettingsServices services, PageRegistry pages, std::function<void(QWidget*)> present,
                   QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Brings the window forward at the tab (General for a closed window
    // without one), scrolls to the section 0.2 s later and opens the guide
    // 0.3 s later when asked.
    void show(std::optional<SettingsTab> tab, bool guide, const std::optional<QString>& section);

    SettingsState& state() { return m_state; }
    SettingsRoot& root() { return *m_root; }
    SettingsServices& services() { return m_services; }

private:
    SettingsServices m_services;
    SettingsState m_state;
    SettingsRoot* m_root;
    std::function<void(QWidget*)> m_present;
};

} // namespace typlark::app
