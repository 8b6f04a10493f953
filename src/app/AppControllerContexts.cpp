// SPDX-License-Identifier: GPL-3.0-or-later
// The contexts the areas are made with: each names the ports of the
// controller one kind of area uses.
#include "AppController.h"

namespace typlark::app {

WindowPorts AppController::windowPorts()
{
    // These brace lists are positional, so their order must match the member order of each context
    // type. Four callbacks forward presenting, registering, opening the editor on a selection, and
    // link handling to the controller.
    return {
        [this](QWidget* window) { present(window); },
        [this](const std::string& name, const QWidget* window) { registerWindow(name, window); },
        [this](const std::optional<core::Uuid>& selecting) { showEditor(selecting); },
        [this](const QString& link) { handleURL(link); },
    };
}

LibraryPorts AppController::libraryPorts()
{
    // Store, recorder, scheduler and clock: the base that most of the contexts below embed.
    return {store(), recorder(), scheduler(), clock()};
}

RecordWindowContext AppController::recordWindowContext()
{
    // The app catalogue is passed as a getter, so it is resolved when used rather than when the
    // context is built.
    return {store(), recorder(), [this]() -> AppCatalogue& { return apps(); }, windowPorts()};
}

SuggestionsContext AppController::suggestionsContext()
{
    // The expansion getter can return null when no expansion controller was made in this run.
    return {
        store(),
        recorder(),
        clock(),
        [this] { return expansion(); },
        [this] {
            // This is true only when a palette area exists and reports the keyboard as held by
            // another; with no palette it is false.
            const auto* palette = areaAs<PaletteArea>(AreaKind::palette);
            return palette && palette->keyboardHeldByOther();
        },
        windowPorts(),
    };
}

WelcomeContext AppController::welcomeContext()
{
    // Each area getter looks the area up at call time and yields null when that area does not
    // exist.
    return {
        libraryPorts(),
        sampleLibrary(),
        loginItem(),
        [this] { return permissions(); },
        [this] { return competitor(); },
        [this]() -> platform::FileManager& { return fileManager(); },
        m_options.desktop.textEditor,
        [this] { return areaAs<PaletteArea>(AreaKind::palette); },
        [this] { newSnippet(); },
        [this] { showImport(); },
        [this] { markWelcomeSeen(); },
        appID(),
        build(),
        windowPorts(),
    };
}

UpdatesContext AppController::updatesContext()
{
    // Remembering the settings page and refreshing the menu bar are handed over as callbacks
    // rather than direct access to the controller.
    return {
        libraryPorts(),
        defaults(),
        version(),
        build(),
        [this] { rememberSettingsPage(); },
        [this] { refreshMenuBarState(); },
        windowPorts(),
    };
}

SyncContext AppController::syncContext()
{
    // The sync context carries no window ports; its only way to show a window is a callback that
    // opens the sync settings page.
    return {
        libraryPorts(),
        sampleLibrary(),
        defaults(),
        [this] { return expansion(); },
        m_options.desktop.keychain,
        m_options.desktop.networkMonitor,
        [this] { refreshMenuBarState(); },
        [this] { showSettings(std::string("sync"), false, std::nullopt); },
    };
}

PaletteContext AppController::paletteContext()
{
    // Shortcut, focus and keybinding services come straight from the desktop options, while the
    // expansion controller is fetched lazily.
    return {
        libraryPorts(),
        defaults(),
        [this] { return expansion(); },
        m_options.desktop.globalShortcut,
        m_options.desktop.windowFocus,
        m_options.desktop.keybindings,
        [this] { refreshMenuBarState(); },
        windowPorts(),
    };
}

EditorContext AppController::editorContext()
{
    // The menu factory lets the editor window build its own menu bar through makeMainMenu.
    return {
        libraryPorts(),
        [this] { return expansion(); },
        [this](QWidget* window) { return makeMainMenu(window); },
        [this]() -> AppCatalogue& { return apps(); },
        [this] { return areaAs<SuggestionsArea>(AreaKind::suggestions); },
        [this] { showImport(); },
        [this] { showExport(); },
        [this] { showLog(); },
        [this] { showStatistics(); },
        [this] { showSuggestions(); },
        windowPorts(),
    };
}

ImportContext AppController::importContext()
{
    // Import receives only window registration, not the full window ports.
    return {
        libraryPorts(),
        backups(),
        version(),
        [this] { return expansion(); },
        m_options.desktop.fileChooser,
        [this]() -> platform::FileManager& { return fileManager(); },
        [this](const std::string& name, const QWidget* window) { registerWindow(name, window); },
    };
}

SettingsContext AppController::settingsContext()
{
    // The expansion switch, the taskbar switch and restore are routed back through
    // setExpansionEnabled, setShowInDock and restoreBackup, so a change from the settings page
    // takes the same path as one from the menu.
    return {
        libraryPorts(),
        backups(),
        loginItem(),
        competitorChanged,
        appID(),
        version(),
        build(),
        m_options.desktop.soundPlayer,
        m_options.desktop.fileChooser,
        [this]() -> platform::FileManager& { return fileManager(); },
        [this]() -> AppCatalogue& { return apps(); },
        [this] { return competitor(); },
        [this] { return expansion(); },
        [this] { return permissions(); },
        [this] { return providerKeys(); },
        [this] { return areaAs<PaletteArea>(AreaKind::palette); },
        [this] { return areaAs<SuggestionsArea>(AreaKind::suggestions); },
        [this] { return areaAs<UpdatesArea>(AreaKind::updates); },
        [this] { return areaAs<SyncArea>(AreaKind::sync); },
        [this](bool on) { setShowInDock(on); },
        [this] { applyAppearance(); },
        [this](bool on) { setExpansionEnabled(on); },
        [this](const core::BackupManager::Backup& backup) { return restoreBackup(backup); },
        [this] { showSuggestions(); },
        [this] { showLog(); },
        [this](const std::string& word) { showSettings(settingsPageNamed(word), false, std::nullopt); },
        windowPorts(),
    };
}

} // namespace typlark::app
