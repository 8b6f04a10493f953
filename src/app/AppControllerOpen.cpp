// SPDX-License-Identifier: GPL-3.0-or-later
// Open requests (TYPLARK_OPEN, a second copy's forwarded request) and
// typlark:// links.
#include "AppController.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cctype>

#include "AppLink.h"
#include "app/common/SettingsTab.h"
#include "core/SnippetStore.h"
#include "windows/WindowRegistry.h"

namespace typlark::app {

namespace {

// Copies the word and lowercases each byte, casting to unsigned char first so that bytes above 127
// are valid input to std::tolower.
std::string lowered(std::string_view word)
{
    std::string out(word);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

} // namespace

// Matches the word without regard to case, by name or by 1-based number, and returns a 0-based
// pane index. For example "Try" or "3" gives 2. Any other word gives nullopt, and showWelcome then
// chooses the pane itself.
std::optional<int> welcomePaneNamed(std::string_view word)
{
    const std::string w = lowered(word);
    if (w == "welcome" || w == "1") {
        return 0;
    }
    if (w == "permissions" || w == "2") {
        return 1;
    }
    if (w == "tryit" || w == "try" || w == "3") {
        return 2;
    }
    if (w == "starters" || w == "snippets" || w == "samples" || w == "4") {
        return 3;
    }
    if (w == "done" || w == "5") {
        return 4;
    }
    return std::nullopt;
}

// Resolves the word through SettingsTabs::named and returns the tab's raw string form. An unknown
// word gives nullopt rather than an error.
std::optional<std::string> settingsPageNamed(std::string_view word)
{
    if (const auto tab = SettingsTabs::named(word)) {
        return std::string(SettingsTabs::toRaw(*tab));
    }
    return std::nullopt;
}

// Every link kind except Ignore and OpenSettings is recorded first. Each kind acts only once
// m_windows exists, so a link that arrives before start() builds the window registry is recorded
// but opens nothing.
void AppController::handleURL(const QString& url)
{
    const AppLink link = AppLink::parse(url.toStdString());
    switch (link.kind) {
    case AppLink::Kind::Ignore:
        return;
    case AppLink::Kind::OpenSettings:
        if (m_windows) {
            showSettings(std::nullopt, false, std::nullopt);
        }
        return;
    case AppLink::Kind::Settings:
        record(core::FlightKind::window, link.record);
        if (m_windows) {
            // An unknown page name becomes nullopt here, so the settings window opens without a
            // named tab.
            showSettings(link.page ? settingsPageNamed(*link.page) : std::nullopt, false, link.section);
        }
        return;
    case AppLink::Kind::Request:
        record(core::FlightKind::window, link.record);
        if (m_windows) {
            // Passing OpenSource::Link makes runOpenCommand judge each command under the rules for
            // links.
            handleOpenRequest(link.request, OpenSource::Link);
        }
        return;
    }
}

// An absent or empty request is ignored. Otherwise each parsed command runs in the order
// parseOpenRequest returns them.
void AppController::handleOpenRequest(const std::optional<std::string>& request, OpenSource source)
{
    if (!request || request->empty()) {
        return;
    }
    for (const OpenCommand& command : parseOpenRequest(*request)) {
        runOpenCommand(command, source);
    }
}

void AppController::runOpenCommand(const OpenCommand& command, OpenSource source)
{
    using Kind = OpenCommand::Kind;
    // allowedFrom also receives whether the app ID ends in ".dev". The refusal names Bench
    // commands "bench" and every other refused kind "update:" plus its argument, and it goes to
    // both the flight record and qInfo.
    if (!allowedFrom(command, source, AppController::appID().ends_with(".dev"))) {
        // Any web page can open a link; these act without the user.
        const std::string word = command.kind == Kind::Bench ? "bench" : "update:" + command.argument;
        const std::string from = source == OpenSource::Link ? "a link" : "another copy";
        record(core::FlightKind::window, "refused from " + from + ": " + word);
        qInfo().noquote() << "open: refused from" << QString::fromStdString(from + ":") << QString::fromStdString(word);
        return;
    }
    switch (command.kind) {
    case Kind::Editor:
        showEditor(std::nullopt);
        return;
    case Kind::Conflicts:
        showConflicts();
        return;
    case Kind::Permissions:
        showPermissions();
        return;
    case Kind::Welcome:
        // An empty argument and an unrecognised pane name both reach showWelcome as nullopt.
        showWelcome(command.argument.empty() ? std::nullopt : welcomePaneNamed(command.argument));
        return;
    case Kind::Settings:
        showSettings(command.argument.empty() ? std::nullopt : settingsPageNamed(command.argument), false,
                     std::nullopt);
        return;
    case Kind::Guide:
        // Unlike Settings, the argument is looked up even when empty, and guide is always true.
        showSettings(settingsPageNamed(command.argument), true, std::nullopt);
        return;
    case Kind::Log:
        showLog();
        return;
    case Kind::Statistics:
        showStatistics();
        return;
    case Kind::Suggestions:
        showSuggestions();
        return;
    case Kind::Find:
        showFindReplace();
        return;
    case Kind::Palette:
        showPalette();
        return;
    case Kind::Import:
        showImport();
        return;
    case Kind::Export:
        showExport();
        return;
    case Kind::Menu:
        openMenu();
        return;
    case Kind::InstallUpdate:
        installUpdate();
        return;
    case Kind::UpdatePreview:
        previewUpdate(command.argument, command.notesFile);
        return;
    case Kind::Bench: {
        std::optional<std::string> strategy;
        // Only these three strategy names pass through. Any other argument runs the bench with no
        // strategy.
        if (command.argument == "AXReplace" || command.argument == "KeyEvents" || command.argument == "Pasteboard") {
            strategy = command.argument;
        }
        runLatencyBench(strategy);
        return;
    }
    case Kind::Unknown:
        // The raw piece is recorded so that a mistyped TYPLARK_OPEN value can be seen in the log.
        record(core::FlightKind::window, "unknown TYPLARK_OPEN value " + command.piece);
        return;
    }
}

void AppController::reopen()
{
    showEditor(std::nullopt);
}

} // namespace typlark::app
