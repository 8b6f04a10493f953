// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/StatusMenuModel.h"

#include <set>

namespace typlark::app {

namespace {

using Kind = MenuBarState::Kind;
using Row = StatusMenuRow;

// Builds a command row. Every field not set here keeps its default: no warning mark, a neutral
// tone and no tooltip. An omitted `keys` leaves the trailing key text empty.
Row command(std::string title, std::string symbol, StatusMenuAction action, std::string keys = {})
{
    Row row;
    row.kind = Row::Kind::command;
    row.title = std::move(title);
    row.symbol = std::move(symbol);
    row.action = action;
    row.keys = std::move(keys);
    return row;
}

// A warning row is a command row with the warning flag and a tooltip. It passes no keys, so any
// key text has to be set afterwards, as the shortcut-conflict row does.
Row warningRow(std::string title, std::string symbol, StatusMenuAction action, std::string tooltip)
{
    Row row = command(std::move(title), std::move(symbol), action);
    row.warning = true;
    row.tooltip = std::move(tooltip);
    return row;
}

// Only the kind is set, so every text field and the action stay at their defaults.
Row separator()
{
    Row row;
    row.kind = Row::Kind::separator;
    return row;
}

// The title becomes the banner's first line and the message its body. Buttons keep the order
// given, so the first one listed is the first shown.
Row banner(std::string title, std::string message, ui::Tone tone, std::vector<Row::Button> buttons)
{
    Row row;
    row.kind = Row::Kind::banner;
    row.title = std::move(title);
    row.message = std::move(message);
    row.tone = tone;
    row.buttons = std::move(buttons);
    return row;
}

// Picks one of four banners, checking the cases in a fixed order: the holder has quit, then the
// hold looks stuck, then a background window with a known process, then the plain prompt. Only the
// first case that applies is used. For example, holderGone and looksStuck both true give the
// "quit" banner alone. statusMenuStateLine tests the same cases in the same order, so the header
// line and the banner always describe the same case.
Row secureInputBanner(const StatusMenuInputs& in)
{
    const std::string& holder = in.state.holder;
    // Built once because three of the four banners offer it. The "quit" banner cannot use it,
    // since the holder is no longer running, and offers Lock Screen instead.
    const Row::Button switchTo{"Switch to " + holder, StatusMenuAction::switchToHolder};
    if (in.holderGone) {
        return banner(holder + " quit without letting go of the keyboard",
                      "The desktop is still keeping the keyboard private for " + holder
                          + ", which is no longer running, so nothing can read typing, Typlark included. Locking the "
                            "screen and unlocking it clears it.",
                      ui::Tone::warn, {{"Lock Screen", StatusMenuAction::lockScreen}});
    }
    // heldForWords is appended as it stands, so it must read as a duration phrase after "for".
    if (in.looksStuck) {
        return banner(holder + " has held the keyboard for " + in.heldForWords,
                      "That usually means it did not let go after a password field closed. Switching to it is often "
                      "enough; relaunching it always works. Nothing expands anywhere until it lets go.",
                      ui::Tone::warn, {switchTo, {"Relaunch " + holder, StatusMenuAction::relaunchHolder}});
    }
    // Both conditions must hold. Since holderIsFrontmost defaults to true, this case applies only
    // when the owner sets it false and also reports the process as known.
    if (!in.holderIsFrontmost && in.holderPidKnown) {
        return banner(holder + " has a password field open in the background",
                      "A password or code field is still selected in " + holder
                          + ", in a window you are not looking at, and the desktop keeps the keyboard private until "
                            "it closes. Switch to "
                          + holder + ", then finish the sign-in or close that tab or window.",
                      ui::Tone::warn, {switchTo});
    }
    return banner(holder + " is asking for a password",
                  "The desktop gives the keyboard privately to whichever app has a password field open, so nothing "
                  "else can read it, Typlark included. Expansion comes back the moment you leave that field.",
                  ui::Tone::warn, {switchTo});
}

} // namespace

// Only one branch's inputs are read: excludedCount when onlyThese is false, includedNames when it
// is true. Examples: excludedCount 0 gives "Expanding in every app", and 3 gives "...but 3". With
// onlyThese true, {"Mail"} gives "Expanding only in Mail", two names give "Expanding only in 2
// apps", and no names give the "no apps chosen" line.
std::string statusMenuAppScopeLine(const StatusMenuInputs& in)
{
    if (!in.onlyThese) {
        if (in.excludedCount == 0) {
            return "Expanding in every app";
        }
        return "Expanding in every app but " + std::to_string(in.excludedCount);
    }
    if (in.includedNames.empty()) {
        return "Not expanding anywhere: no apps chosen";
    }
    if (in.includedNames.size() == 1) {
        return "Expanding only in " + in.includedNames.front();
    }
    return "Expanding only in " + std::to_string(in.includedNames.size()) + " apps";
}

// The normal state shows the app scope, and each other state gets its own fixed line. The
// secure-input lines repeat secureInputBanner's order of cases, in a shorter form.
std::string statusMenuStateLine(const StatusMenuInputs& in)
{
    switch (in.state.kind) {
    case Kind::normal:
        return statusMenuAppScopeLine(in);
    case Kind::disabled:
        return "Expansion is off";
    case Kind::permissionMissing:
        return "Waiting for a permission";
    case Kind::secureInput: {
        const std::string& holder = in.state.holder;
        if (in.holderGone) {
            return "Paused: " + holder + " quit without letting go";
        }
        if (in.looksStuck) {
            return "Paused: " + holder + " has held the keyboard " + in.heldForWords;
        }
        if (!in.holderIsFrontmost && in.holderPidKnown) {
            return "Paused: " + holder + " has a password field open";
        }
        return "Paused: " + holder + " is asking for a password";
    }
    }
    // Reached only if the kind holds a value outside the four enumerators, and then gives an empty
    // line.
    return {};
}

// The tones match the state banners: danger for a missing permission, like its banner, and warn
// for secure input, like all four of its banners.
ui::Tone statusMenuHeaderTone(const MenuBarState& state)
{
    switch (state.kind) {
    case Kind::normal:
        return ui::Tone::success;
    case Kind::disabled:
        return ui::Tone::neutral;
    case Kind::permissionMissing:
        return ui::Tone::danger;
    case Kind::secureInput:
        return ui::Tone::warn;
    }
    return ui::Tone::neutral;
}

// Only the secure-input tooltip varies, by including the holder's name.
std::string statusItemTooltip(const MenuBarState& state)
{
    switch (state.kind) {
    case Kind::normal:
        return "Typlark";
    case Kind::disabled:
        return "Typlark: expansion is off";
    case Kind::permissionMissing:
        return "Typlark: a permission is missing";
    case Kind::secureInput:
        return "Typlark: paused while " + state.holder + " has the keyboard";
    }
    return "Typlark";
}

// Each state maps to its own icon resource. Any value outside the four enumerators falls back to
// the normal icon.
std::string statusItemImage(const MenuBarState& state)
{
    switch (state.kind) {
    case Kind::normal:
        return "MenuBarTemplate";
    case Kind::disabled:
        return "MenuBarDisabledTemplate";
    case Kind::permissionMissing:
        return "MenuBarNoPermissionTemplate";
    case Kind::secureInput:
        return "MenuBarSecureInputTemplate";
    }
    return "MenuBarTemplate";
}

// Rows are returned top to bottom in this order: the header, at most one state banner, the
// competitor banner, the warning rows, a separator, an optional update group, About, and then the
// fixed commands.
std::vector<StatusMenuRow> buildStatusMenuRows(const StatusMenuInputs& in)
{
    std::vector<Row> rows;

    Row header;
    header.kind = Row::Kind::header;
    header.stateLine = statusMenuStateLine(in);
    header.tone = statusMenuHeaderTone(in.state);
    // The header always shows some hotkey text, "Not set" when there is no shortcut. The Search
    // Snippets row further down shows nothing in that case.
    header.hotkey = in.searchShortcut.value_or("Not set");
    rows.push_back(header);

    // state.kind holds only one value, so the permission banner and the secure-input banner never
    // appear together.
    if (in.state.kind == Kind::permissionMissing) {
        // The second button's title depends on accessibilityMissingFirst, but its action is
        // grantFirstMissing either way.
        rows.push_back(
            banner("Typlark cannot expand yet",
                   "The desktop has not granted " + in.missingPermissions + ". Nothing expands until it has.",
                   ui::Tone::danger,
                   {{"Grant Permissions", StatusMenuAction::showPermissions},
                    {in.accessibilityMissingFirst ? "Turn On Accessibility" : "Check Again",
                     StatusMenuAction::grantFirstMissing}}));
    } else if (in.state.kind == Kind::secureInput) {
        rows.push_back(secureInputBanner(in));
    }

    // Shown whatever the state, so it can sit directly below a state banner.
    if (in.competitor) {
        const std::string& name = *in.competitor;
        rows.push_back(banner(name + " is running too",
                              name
                                  + " is running too, so both expand the same abbreviations. Quit it, and turn it "
                                    "off in your startup applications so it stays off.",
                              ui::Tone::warn,
                              {{"Quit " + name, StatusMenuAction::quitCompetitor},
                               {"Stop It Launching at Login", StatusMenuAction::stopCompetitorAtLogin}}));
    }

    // Conflicts are only reported while a shortcut is set. The tooltip depends on the count: with
    // 1 it quotes the one claim's sentence, and with 3 it reads "3 other apps claim it".
    if (in.shortcutConflicts > 0 && in.searchShortcut) {
        const std::string tooltip = in.shortcutConflicts == 1
            ? "It is also " + in.shortcutConflictSentence + ". Click to see it in Settings."
            : std::to_string(in.shortcutConflicts) + " other apps claim it. Click to see them in Settings.";
        Row row = warningRow("Search Snippets' keys are taken", "exclamationmark.triangle",
                             StatusMenuAction::showShortcutSettings, tooltip);
        // Set after warningRow, because warningRow leaves keys empty. The row then shows the
        // contested combination as caps.
        row.keys = *in.searchShortcut;
        rows.push_back(row);
    }

    // Title example: 1 gives "1 trigger conflict" and 2 give "2 trigger conflicts". The tooltip
    // counts conflictRules, the number of snippets, rather than the clusters.
    if (in.conflictClusters > 0) {
        std::string title = std::to_string(in.conflictClusters) + " trigger conflict";
        if (in.conflictClusters != 1) {
            title += "s";
        }
        rows.push_back(warningRow(title, "exclamationmark.triangle", StatusMenuAction::showConflicts,
                                  std::to_string(in.conflictRules)
                                      + " snippets share an abbreviation with another, so some of them never fire. "
                                        "Click to sort them out."));
    }

    // One row per warning, in the order given, each opening the log.
    for (const auto& warning : in.libraryWarnings) {
        rows.push_back(
            warningRow(warning.title, "exclamationmark.triangle", StatusMenuAction::showLog, warning.detail));
    }

    // Only problems less than an hour old appear: an age of 3599 seconds shows, and 3600 does not.
    if (in.lastProblem && in.lastProblem->ageSeconds < 3600) {
        rows.push_back(warningRow(in.lastProblem->message, "exclamationmark.circle", StatusMenuAction::showProblem,
                                  in.lastProblem->detail));
    }

    // The failure row is hidden while sync mode is off, even if a failure message remains. The
    // set-aside row does not check the mode.
    if (in.sync) {
        if (!in.sync->modeOff && in.sync->failedMessage) {
            rows.push_back(warningRow("Sync stopped. Open Settings to see why.", "exclamationmark.icloud",
                                      StatusMenuAction::showSyncSettings, *in.sync->failedMessage));
        }
        // Example: 1 gives "1 snippet set aside by sync" and 4 give "4 snippets set aside by
        // sync".
        if (in.sync->setAside >= 1) {
            const std::string title = std::to_string(in.sync->setAside)
                + (in.sync->setAside == 1 ? " snippet set aside by sync" : " snippets set aside by sync");
            rows.push_back(warningRow(title, "arrow.triangle.2.circlepath", StatusMenuAction::showSyncSettings,
                                      "Two computers changed the same snippet. Choose which version to keep in "
                                      "Settings, Sync."));
        }
    }

    // Added unconditionally, so the header is always followed by a separator, even when there are
    // no banners or warnings.
    rows.push_back(separator());

    // The update row gets its own trailing separator so that it stands as a group between the
    // status block and About.
    if (in.update) {
        Row row;
        row.kind = Row::Kind::update;
        row.title = in.update->title;
        row.subtitle = in.update->subtitle;
        row.symbol = "arrow.down.circle.fill";
        row.action = StatusMenuAction::showUpdates;
        rows.push_back(row);
        rows.push_back(separator());
    }

    Row about = command("About Typlark", "info.circle", StatusMenuAction::showAbout);
    // The version goes into trailingText with a "v" prefix, not into keys.
    about.trailingText = "v" + in.version;
    rows.push_back(about);
    rows.push_back(separator());

    rows.push_back(command("Settings\u2026", "gearshape", StatusMenuAction::showSettings, "Ctrl+,"));
    // Both titles carry the same action. Only the title and symbol show which way the toggle will
    // go.
    rows.push_back(in.expansionEnabled ? command("Pause Expansion", "pause.circle", StatusMenuAction::toggleExpansion)
                                       : command("Resume Expansion", "play.circle", StatusMenuAction::toggleExpansion));
    rows.push_back(separator());
    // An unset shortcut leaves the key text empty here, so no caps are drawn.
    rows.push_back(command("Search Snippets\u2026", "magnifyingglass", StatusMenuAction::searchSnippets,
                           in.searchShortcut.value_or("")));
    rows.push_back(command("New Snippet", "plus.square.on.square", StatusMenuAction::newSnippet, "Ctrl+N"));
    rows.push_back(command("Open Editor", "rectangle.and.pencil.and.ellipsis", StatusMenuAction::openEditor, "Ctrl+E"));
    rows.push_back(command("Expansion Log", "list.bullet.rectangle", StatusMenuAction::showLog));
    rows.push_back(command("Statistics", "chart.bar", StatusMenuAction::showStatistics));
    rows.push_back(separator());
    rows.push_back(command("Welcome Tour\u2026", "hand.wave", StatusMenuAction::showWelcome));
    rows.push_back(command("Typlark Website", "globe", StatusMenuAction::openWebsite));
    rows.push_back(separator());
    rows.push_back(command("Quit Typlark", "power", StatusMenuAction::quit, "Ctrl+Q"));
    return rows;
}

} // namespace typlark::app
