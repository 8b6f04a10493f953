// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/LinkedText.h"
#include "core/Result.h"

namespace typlark::core {
class Clock;
class FlightRecorder;
class Scheduler;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

class AppCatalogue;
class ProviderKeyStore;
class ShortcutSlot;
class SuggestionCapture;
class UpdateStatus;

// Everything the settings window reaches of the application. The controller
// fills it; tests fill it with a temporary library and fakes. Services that
// are absent (null or empty) leave their rows out or inert.
struct SettingsServices {
    core::SnippetStore* store = nullptr;
    core::FlightRecorder* recorder = nullptr;
    core::Scheduler* scheduler = nullptr;
    const core::Clock* clock = nullptr;
    std::string version;
    std::string build;

    // typlark: links, followed inside the application.
    InAppLinkHandler links;
    // Web pages, in the default browser.
    std::function<void(const QUrl&)> openWeb;

    // -- General --------------------------------------------------------------
    // The autostart entry: whether it is on, and turning it on or off (the
    // sentence says why it could not be changed).
    std::function<bool()> launchAtLogin;
    std::function<core::Result<void, QString>(bool on)> setLaunchAtLogin;
    std::function<void(bool)> setShowInDock;
    // Applies the theme and the tray mark's count after a change.
    std::function<void()> applyAppearance;
    // Sound names of the desktop's sound theme, and playing one.
    std::function<std::vector<std::string>()> soundNames;
    std::function<void(const std::string& name)> playSound;
    // Another text expander running beside Typlark, and quitting it.
    std::function<std::optional<QString>()> competitor;
    std::function<void()> quitCompetitor;
    ShortcutSlot* shortcut = nullptr;

    // -- Suggestions ----------------------------------------------------------
    SuggestionCapture* suggestions = nullptr;
    std::function<void()> showSuggestions;
    AppCatalogue* apps = nullptr;

    // -- Scripts & AI ---------------------------------------------------------
    std::shared_ptr<ProviderKeyStore> keys;

    // -- Updates --------------------------------------------------------------
    UpdateStatus* updates = nullptr;
    // "from the disk image", "from Downloads" …: set while the copy runs
    // outside the Applications folder and could move there.
    std::optional<QString> moveLocationWord;
    std::function<void()> moveToApplications;

    // -- Expansion log --------------------------------------------------------
    std::function<void()> showLog;
    // Shows a file in the file manager.
    std::function<void(const QString& path)> reveal;
};

} // namespace typlark::app
