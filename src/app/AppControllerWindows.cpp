// SPDX-License-Identifier: GPL-3.0-or-later
// The window openers. Each records its event and the window's number; the
// windows of subsystems that are not part of the application yet open
// nothing and say so in the log.
// The store first: see AppController.h.
#include "core/SnippetStore.h"

#include "AppController.h"

#include <QDebug>

#include "windows/WindowRegistry.h"

namespace typlark::app {

void AppController::showWelcome(std::optional<int> pane)
{
    if (!pane && !permissionsSatisfied()) {
        pane = 1; // the permissions pane
    }
    notAvailable("open: welcome window");
    record(core::FlightKind::window, "welcome window shown");
}

void AppController::showSettings(
    const std::optional<std::string>& tab, bool guide, const std::optional<std::string>& section)
{
    (void)guide;
    (void)section;
    notAvailable("open: settings window");
    record(core::FlightKind::window, tab ? "settings window shown (" + *tab + ")" : "settings window shown");
}

void AppController::showEditor(const std::optional<core::Uuid>& selecting)
{
    (void)selecting;
    notAvailable("open: editor window");
    record(core::FlightKind::window, "editor window shown");
}

void AppController::showConflicts()
{
    showEditor(std::nullopt);
    // The editor's trigger-issues sheet opens here once the editor exists.
}

void AppController::showFindReplace()
{
    showEditor(std::nullopt);
    // The editor's find-and-replace sheet opens here once the editor exists.
}

void AppController::showLog()
{
    notAvailable("open: expansion log");
    record(core::FlightKind::window, "expansion log shown");
}

void AppController::showStatistics()
{
    notAvailable("open: statistics window");
    record(core::FlightKind::window, "statistics shown");
}

void AppController::showSuggestions()
{
    notAvailable("open: suggestions window");
    record(core::FlightKind::window, "suggestions shown");
}

void AppController::showImport()
{
    showEditor(std::nullopt);
    // Without an editor window there is nothing to attach the sheet to.
    notAvailable("open: import sheet");
}

void AppController::showExport()
{
    showEditor(std::nullopt);
    notAvailable("open: export sheet");
}

void AppController::showPalette()
{
    notAvailable("open: search palette");
}

void AppController::installUpdate()
{
    notAvailable("open: update installation");
}

void AppController::previewUpdate(const std::string& stage, const std::optional<std::string>& notesFile)
{
    qInfo().noquote() << "open: update preview" << QString::fromStdString(stage)
                      << QString::fromStdString(notesFile.value_or(std::string())) << "not available yet";
}

void AppController::newSnippet()
{
    showEditor(std::nullopt);
    record(core::FlightKind::menu, "new snippet");
}

void AppController::markWelcomeSeen()
{
    if (m_store->settings().hasSeenWelcome) {
        return;
    }
    m_store->editSettings([](core::Settings& settings) { settings.hasSeenWelcome = true; });
    record(core::FlightKind::window, "welcome window seen");
}

void AppController::runLatencyBench(const std::optional<std::string>& strategy)
{
    qInfo().noquote() << "open: latency bench" << QString::fromStdString(strategy.value_or("(every strategy)"))
                      << "not available yet";
}

} // namespace typlark::app
