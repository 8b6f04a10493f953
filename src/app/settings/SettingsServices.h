// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/LinkedText.h"
#include "core/BackupManager.h"
#include "core/Date.h"
#include "core/Result.h"
#include "core/Signal.h"

namespace typlark::core {
class Clock;
class FlightRecorder;
class Scheduler;
class SnippetStore;
} // namespace typlark::core

namespace typlark::platform {
class FileChooser;
}

namespace typlark::app {

class AppCatalogue;
class PermissionState;
class ProviderKeyStore;
class ShortcutSlot;
class SuggestionCapture;
class SyncStatus;
class UpdateStatus;

// The last trigger typed in full but ended by a key that does not fire it.
struct SettingsNearMiss {
    std::string label;
    std::string trigger;
    std::string key;
    core::Date at{};
    bool operator==(const SettingsNearMiss&) const = default;
};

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
    // Published when competitor() may have changed.
    core::Signal<>* competitorChanged = nullptr;
    ShortcutSlot* shortcut = nullptr;

    // -- Expansion ------------------------------------------------------------
    // Stores the switch, records the change and refreshes the tray; the same
    // value again does nothing.
    std::function<void(bool on)> setExpansionEnabled;
    // Rebuilds the matcher from the library and the settings now.
    std::function<void()> rebuildMatcher;
    std::function<std::optional<SettingsNearMiss>()> lastNearMiss;
    // Published when lastNearMiss may have changed.
    core::Signal<>* expansionChanged = nullptr;

    // -- Suggestions ----------------------------------------------------------
    SuggestionCapture* suggestions = nullptr;
    std::function<void()> showSuggestions;
    AppCatalogue* apps = nullptr;

    // -- Scripts & AI ---------------------------------------------------------
    std::shared_ptr<ProviderKeyStore> keys;
    // Runs a keyring job off the GUI thread, on a worker its owner joins at
    // quit. Without one the job runs at once (tests).
    std::function<void(std::function<void()>)> runInBackground;

    // -- Updates --------------------------------------------------------------
    UpdateStatus* updates = nullptr;
    // "from the disk image", "from Downloads" …: set while the copy runs
    // outside the Applications folder and could move there.
    std::optional<QString> moveLocationWord;
    std::function<void()> moveToApplications;

    // -- Permissions ----------------------------------------------------------
    PermissionState* permissions = nullptr;
    // Starts a fresh copy once this one has ended.
    std::function<void()> relaunch;

    // -- Sync -----------------------------------------------------------------
    SyncStatus* sync = nullptr;
    // Asks for a folder (window-modal over the widget); none when cancelled.
    // The desktop's chooser (`fileChooser`), else Qt's, when empty.
    std::function<std::optional<QString>(QWidget* over)> pickFolder;
    platform::FileChooser* fileChooser = nullptr;
    // The confirmation before syncing through a folder: true to go on. A
    // dialog when empty.
    std::function<bool(QWidget* over, const QString& title, const QString& explanation, const QString& path)>
        confirmSyncFolder;
    // Tells the user something failed. A message box when empty.
    std::function<void(QWidget* over, const QString& sentence)> tellError;

    // -- About ----------------------------------------------------------------
    // The library's backups, newest first, read from disk on each call.
    std::function<std::vector<core::BackupManager::Backup>()> backups;
    // Puts a backup in place (staged: it completes or changes nothing) and
    // reloads the library after a completed restore.
    std::function<core::Result<void, core::BackupError>(const core::BackupManager::Backup&)> restoreBackup;
    // Shows these files selected in the file manager.
    std::function<void(const QStringList& paths)> revealItems;

    // -- Expansion log --------------------------------------------------------
    std::function<void()> showLog;
    // Shows a file in the file manager.
    std::function<void(const QString& path)> reveal;
};

} // namespace typlark::app
