// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/menubar/MenuBarState.h"
#include "ui/Tone.h"

namespace typlark::app {

// Everything a menu action can ask of the application.
enum class StatusMenuAction {
    none,
    showAbout,
    showSettings,
    toggleExpansion,
    searchSnippets,
    newSnippet,
    openEditor,
    showLog,
    showStatistics,
    showWelcome,
    openWebsite,
    quit,
    showShortcutSettings,
    showConflicts,
    showProblem,
    showSyncSettings,
    showUpdates,
    // Banner buttons.
    showPermissions,
    grantFirstMissing,
    quitCompetitor,
    stopCompetitorAtLogin,
    lockScreen,
    switchToHolder,
    relaunchHolder,
};

// What the status menu reads at each rebuild, gathered by the owner from the
// expansion controller, the watchers and the settings.
struct StatusMenuInputs {
    MenuBarState state;
    bool expansionEnabled = true;
    std::string version;

    // Application scope.
    bool onlyThese = false; // else every app except the excluded ones
    int excludedCount = 0;
    std::vector<std::string> includedNames; // already turned into names

    // The Search Snippets shortcut as shown text ("Ctrl+Alt+Space"), none when unset.
    std::optional<std::string> searchShortcut;

    // Secure input, read for the secureInput state.
    bool holderGone = false;
    bool looksStuck = false;
    std::string heldForWords;
    bool holderIsFrontmost = true;
    bool holderPidKnown = false;

    // Missing permissions as a list phrase ("Input Monitoring and Accessibility").
    std::string missingPermissions;
    // What the banner's second button does for the first missing one: turn
    // the accessibility bus on, or look again.
    bool accessibilityMissingFirst = false;
    bool anyPermissionMissing = false;

    // A competing expander running now, by name.
    std::optional<std::string> competitor;

    // Search Snippets' keys claimed elsewhere: how many, and the one claim's sentence.
    int shortcutConflicts = 0;
    std::string shortcutConflictSentence;

    // Trigger conflicts: clusters, and distinct rules over all clusters.
    int conflictClusters = 0;
    int conflictRules = 0;

    // The last problem, with its age in seconds.
    struct Problem {
        std::string message;
        std::string detail;
        double ageSeconds = 0;
    };
    std::optional<Problem> lastProblem;

    // What is wrong with the library on disk (settings that could not be
    // read, changes that could not be saved), a row each.
    struct LibraryWarning {
        std::string title;
        std::string detail;
    };
    std::vector<LibraryWarning> libraryWarnings;

    // Sync; none without a sync controller.
    struct Sync {
        bool modeOff = true;
        std::optional<std::string> failedMessage;
        int setAside = 0;
    };
    std::optional<Sync> sync;

    // An available update's menu row.
    struct Update {
        std::string title;
        std::string subtitle;
    };
    std::optional<Update> update;
};

// One row of the status menu, from top to bottom.
struct StatusMenuRow {
    enum class Kind { header, banner, command, update, separator };
    Kind kind = Kind::command;
    std::string title;
    std::string symbol;
    // The key text at the trailing edge ("Ctrl+Q"); for About, the version.
    std::string keys;
    std::string trailingText;
    std::string tooltip;
    bool warning = false;
    StatusMenuAction action = StatusMenuAction::none;

    // Header.
    std::string stateLine;
    ui::Tone tone = ui::Tone::neutral;
    std::string hotkey;

    // Banner (title is its first line) and update subtitle.
    std::string message;
    struct Button {
        std::string title;
        StatusMenuAction action;
        bool operator==(const Button&) const = default;
    };
    std::vector<Button> buttons;
    std::string subtitle;
};

std::string statusMenuStateLine(const StatusMenuInputs& in);
std::string statusMenuAppScopeLine(const StatusMenuInputs& in);
ui::Tone statusMenuHeaderTone(const MenuBarState& state);

// The rows of the menu for these inputs.
std::vector<StatusMenuRow> buildStatusMenuRows(const StatusMenuInputs& in);

// The tooltip and accessible name of the tray mark.
std::string statusItemTooltip(const MenuBarState& state);
// The icon resource of the state.
std::string statusItemImage(const MenuBarState& state);

} // namespace typlark::app
