// SPDX-License-Identifier: GPL-3.0-or-later
// The window openers. Each records its event and hands the request to the
// area that owns the window; an area not built into this copy opens nothing
// and says so in the log.
#include "AppController.h"

#include <QDebug>

#include "app/Area.h"
#include "core/SnippetStore.h"
#include "windows/WindowRegistry.h"

namespace typlark::app {

// With no pane given and permissions missing, the welcome window opens on pane 1, the index
// welcomePaneNamed gives "permissions". The event is recorded even when the welcome area is
// absent.
void AppController::showWelcome(std::optional<int> pane)
{
    if (!pane && !permissionsSatisfied()) {
        pane = 1; // the permissions pane
    }
    if (auto* welcome = areaAs<WelcomeArea>(AreaKind::welcome)) {
        welcome->show(pane);
    } else {
        notAvailable("open: welcome window");
    }
    record(core::FlightKind::window, "welcome window shown");
}

void AppController::showSettings(const std::optional<std::string>& tab, bool guide,
                                 const std::optional<std::string>& section)
{
    if (auto* settings = areaAs<SettingsArea>(AreaKind::settings)) {
        settings->show(tab, guide, section);
    } else {
        notAvailable("open: settings window");
    }
    // The record names the tab only when one was resolved.
    record(core::FlightKind::window, tab ? "settings window shown (" + *tab + ")" : "settings window shown");
}

void AppController::showEditor(const std::optional<core::Uuid>& selecting)
{
    // The snippet is in front of the user now: a script it got through sync
    // may run from here on.
    if (auto* sync = areaAs<SyncArea>(AreaKind::sync); sync && selecting) {
        // Sync is told only when a particular snippet is being selected, not on a plain open.
        sync->seen(*selecting);
    }
    if (auto* editor = areaAs<EditorArea>(AreaKind::editor)) {
        editor->show(selecting);
    } else {
        notAvailable("open: editor window");
    }
    record(core::FlightKind::window, "editor window shown");
}

void AppController::showConflicts()
{
    // The editor is shown first, and conflicts are shown only when the editor area exists. If it
    // is absent, showEditor has already logged that.
    showEditor(std::nullopt);
    if (auto* editor = areaAs<EditorArea>(AreaKind::editor)) {
        editor->showConflicts();
    }
}

void AppController::showFindReplace()
{
    showEditor(std::nullopt);
    // The same order as showConflicts: the editor window first, then its find-and-replace panel.
    if (auto* editor = areaAs<EditorArea>(AreaKind::editor)) {
        editor->showFindReplace();
    }
}

void AppController::showLog()
{
    // Uses the plain Area interface, since only show() is needed, so no cast is required.
    if (Area* log = area(AreaKind::log)) {
        log->show();
    } else {
        notAvailable("open: expansion log");
    }
    record(core::FlightKind::window, "expansion log shown");
}

void AppController::showStatistics()
{
    if (Area* statistics = area(AreaKind::statistics)) {
        statistics->show();
    } else {
        notAvailable("open: statistics window");
    }
    record(core::FlightKind::window, "statistics shown");
}

void AppController::showSuggestions()
{
    if (Area* suggestions = area(AreaKind::suggestions)) {
        suggestions->show();
    } else {
        notAvailable("open: suggestions window");
    }
    record(core::FlightKind::window, "suggestions shown");
}

void AppController::showImport()
{
    // The import sheet hangs off the editor window.
    showEditor(std::nullopt);
    if (auto* sheets = areaAs<ImportExportArea>(AreaKind::importExport)) {
        sheets->showImport();
    } else {
        notAvailable("open: import sheet");
    }
}

// Shows the editor first for the same reason as the import sheet.
void AppController::showExport()
{
    showEditor(std::nullopt);
    if (auto* sheets = areaAs<ImportExportArea>(AreaKind::importExport)) {
        sheets->showExport();
    } else {
        notAvailable("open: export sheet");
    }
}

// Unlike the log and statistics openers, opening the palette writes no window record.
void AppController::showPalette()
{
    if (Area* palette = area(AreaKind::palette)) {
        palette->show();
    } else {
        notAvailable("open: search palette");
    }
}

void AppController::installUpdate()
{
    // No window record is written here or in previewUpdate. A missing updates area is logged only
    // through notAvailable.
    if (auto* updates = areaAs<UpdatesArea>(AreaKind::updates)) {
        updates->install();
    } else {
        notAvailable("open: update installation");
    }
}

void AppController::previewUpdate(const std::string& stage, const std::optional<std::string>& notesFile)
{
    if (auto* updates = areaAs<UpdatesArea>(AreaKind::updates)) {
        updates->preview(stage, notesFile);
    } else {
        // The message carries the stage and the notes file, or an empty string when there is no
        // notes file, so the log shows what was asked for.
        notAvailable("open: update preview " + stage + " " + notesFile.value_or(std::string()));
    }
}

void AppController::newSnippet()
{
    // The editor window is brought up before the new snippet is created in it, and the menu record
    // is written even without an editor area.
    showEditor(std::nullopt);
    if (auto* editor = areaAs<EditorArea>(AreaKind::editor)) {
        editor->newSnippet();
    }
    record(core::FlightKind::menu, "new snippet");
}

void AppController::markWelcomeSeen()
{
    // The early return keeps the settings edit and its record to the first call only.
    if (m_store->settings().hasSeenWelcome) {
        return;
    }
    m_store->editSettingsAutomatically([](core::Settings& settings) { settings.hasSeenWelcome = true; });
    record(core::FlightKind::window, "welcome window seen");
}

} // namespace typlark::app
