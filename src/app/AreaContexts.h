// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/BackupManager.h"
#include "core/Result.h"
#include "core/Signal.h"
#include "core/Uuid.h"

class QMenuBar;
class QSettings;
class QWidget;

namespace typlark::core {
class Clock;
class FlightRecorder;
class SampleLibrary;
class Scheduler;
class SnippetStore;
} // namespace typlark::core

namespace typlark::platform {
class FileChooser;
class FileManager;
class GlobalShortcut;
class KeybindingSettings;
class Keychain;
class LoginItem;
class NetworkMonitor;
class SoundPlayer;
class TextEditorLauncher;
class WindowFocus;
} // namespace typlark::platform

namespace typlark::app {

class AppCatalogue;
class CompetitorWatcher;
class ExpansionController;
class PaletteArea;
class PermissionState;
class ProviderKeys;
class SuggestionsArea;
class SyncArea;
class UpdatesArea;

// What an area may use of the application, one context a kind: the
// controller fills each (AppController::…Context()), so an area's header
// says what it touches. What the controller makes later than the areas (or
// on first use) is reached through a function, asked when used.

// What every area with a window of its own uses.
struct WindowPorts {
    // Brings the window forward through the window registry.
    std::function<void(QWidget* window)> present;
    // Notes the window under the name in the diagnostic state.
    std::function<void(const std::string& name, const QWidget* window)> registerWindow;
    // The editor, the snippet selected when given.
    std::function<void(const std::optional<core::Uuid>& selecting)> showEditor;
    // A typlark:// link from text inside the application.
    std::function<void(const QString& link)> handleURL;
};

// The library, the flight log, the GUI thread's scheduler and the clock,
// which most areas work with.
struct LibraryPorts {
    core::SnippetStore& store;
    core::FlightRecorder& recorder;
    core::Scheduler& scheduler;
    const core::Clock& clock;
};

// The Expansion Log and Statistics windows: the expansion records, the
// library and the application names.
struct RecordWindowContext {
    core::SnippetStore& store;
    core::FlightRecorder& recorder;
    std::function<AppCatalogue&()> apps;
    WindowPorts windows;
};

// Suggested snippets: the phrases the expansion controller's tap captures.
struct SuggestionsContext {
    core::SnippetStore& store;
    core::FlightRecorder& recorder;
    const core::Clock& clock;
    // Null when expansion is off for this run.
    std::function<ExpansionController*()> expansion;
    // Another application holds the whole keyboard (a password prompt).
    std::function<bool()> keyboardHeldByOther;
    WindowPorts windows;
};

// The welcome window: the first steps, the sample snippets, starting at
// login and the other expander running beside this one.
struct WelcomeContext : LibraryPorts {
    core::SampleLibrary& sampleLibrary;
    platform::LoginItem& loginItem;
    // Null without a permission probe.
    std::function<PermissionState*()> permissions;
    std::function<CompetitorWatcher*()> competitor;
    std::function<platform::FileManager&()> fileManager;
    // Makes the desktop's text editor launcher (the "Try it" pane).
    std::function<std::unique_ptr<platform::TextEditorLauncher>()> textEditor;
    // Null while the palette area is absent.
    std::function<PaletteArea*()> palette;
    std::function<void()> newSnippet;
    std::function<void()> showImport;
    // The user saw the welcome window to its end.
    std::function<void()> markSeen;
    std::string appID;
    std::string build;
    WindowPorts windows;
};

// Updates: the update controller, its window and the tray menu's row.
struct UpdatesContext : LibraryPorts {
    // The user defaults (the version the user skipped).
    QSettings& defaults;
    std::string version;
    std::string build;
    // Before an update relaunches: the open settings page comes back after.
    std::function<void()> rememberSettingsPage;
    // The update's state changed: the tray menu follows.
    std::function<void()> refreshMenuBar;
    WindowPorts windows;
};

// Sync: the sync controller, its keyring and the network it waits for.
struct SyncContext : LibraryPorts {
    core::SampleLibrary& sampleLibrary;
    // The user defaults (the scripts held until seen).
    QSettings& defaults;
    // Null when expansion is off for this run.
    std::function<ExpansionController*()> expansion;
    std::function<std::unique_ptr<platform::Keychain>()> keychain;
    std::function<std::unique_ptr<platform::NetworkMonitor>()> networkMonitor;
    // Sync's state changed: the tray menu follows.
    std::function<void()> refreshMenuBar;
    // The settings window's Sync page.
    std::function<void()> showSyncSettings;
};

// The search palette and its global shortcut.
struct PaletteContext : LibraryPorts {
    // The user defaults (the shortcut).
    QSettings& defaults;
    // Null when expansion is off for this run.
    std::function<ExpansionController*()> expansion;
    std::function<std::unique_ptr<platform::GlobalShortcut>()> globalShortcut;
    std::function<std::unique_ptr<platform::WindowFocus>()> windowFocus;
    std::function<std::unique_ptr<platform::KeybindingSettings>()> keybindings;
    // The shortcut or its conflicts changed: the tray menu follows.
    std::function<void()> refreshMenuBar;
    WindowPorts windows;
};

// The snippet editor: its window, its sheets and the other windows it opens.
struct EditorContext : LibraryPorts {
    // Null when expansion is off for this run, and before start-up made it.
    std::function<ExpansionController*()> expansion;
    // The main menu bar for the window.
    std::function<QMenuBar*(QWidget* window)> makeMainMenu;
    std::function<AppCatalogue&()> apps;
    // Null while the suggestions area is absent (the badge counts none).
    std::function<SuggestionsArea*()> suggestions;
    std::function<void()> showImport;
    std::function<void()> showExport;
    std::function<void()> showLog;
    std::function<void()> showStatistics;
    std::function<void()> showSuggestions;
    WindowPorts windows;
};

// The import and export sheets on the editor window.
struct ImportContext : LibraryPorts {
    // An import takes a backup first.
    core::BackupManager& backups;
    std::string version;
    // Null when expansion is off for this run.
    std::function<ExpansionController*()> expansion;
    std::function<std::unique_ptr<platform::FileChooser>()> fileChooser;
    std::function<platform::FileManager&()> fileManager;
    std::function<void(const std::string& name, const QWidget* window)> registerWindow;
};

// The settings window: every page's preferences, and the areas whose state
// its pages show (each null while absent).
struct SettingsContext : LibraryPorts {
    core::BackupManager& backups;
    platform::LoginItem& loginItem;
    // Published after each change of whether a competing expander runs.
    core::Signal<>& competitorChanged;
    std::string appID;
    std::string version;
    std::string build;
    std::function<std::unique_ptr<platform::SoundPlayer>()> soundPlayer;
    std::function<std::unique_ptr<platform::FileChooser>()> fileChooser;
    std::function<platform::FileManager&()> fileManager;
    std::function<AppCatalogue&()> apps;
    std::function<CompetitorWatcher*()> competitor;
    // Null when expansion is off for this run.
    std::function<ExpansionController*()> expansion;
    // Null without a permission probe.
    std::function<PermissionState*()> permissions;
    std::function<ProviderKeys*()> providerKeys;
    std::function<PaletteArea*()> palette;
    std::function<SuggestionsArea*()> suggestions;
    std::function<UpdatesArea*()> updates;
    std::function<SyncArea*()> sync;
    std::function<void(bool on)> setShowInDock;
    std::function<void()> applyAppearance;
    std::function<void(bool on)> setExpansionEnabled;
    // Replaces the library with the backup; the caller shows a failure.
    std::function<core::Result<void, core::BackupError>(const core::BackupManager::Backup& backup)> restoreBackup;
    std::function<void()> showSuggestions;
    std::function<void()> showLog;
    // The settings window at the page a word names (settingsPageNamed);
    // one no page answers to opens it without choosing one.
    std::function<void(const std::string& word)> showPageNamed;
    WindowPorts windows;
};

} // namespace typlark::app
