// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/menubar/StatusMenuModel.h"

using namespace typlark::app;
using Row = StatusMenuRow;

namespace {

// The menu as short words: H header, B:<title> banner, S separator, the
// title of every other row.
std::vector<std::string> outline(const std::vector<Row>& rows)
{
    // Rows of any kind other than header, banner or separator are shown by their title, so command
    // rows and warning rows look alike in an outline.
    std::vector<std::string> words;
    for (const auto& row : rows) {
        switch (row.kind) {
        case Row::Kind::header:
            words.push_back("H");
            break;
        case Row::Kind::banner:
            words.push_back("B:" + row.title);
            break;
        case Row::Kind::separator:
            words.push_back("S");
            break;
        default:
            words.push_back(row.title);
        }
    }
    return words;
}

// Only the version and the search shortcut are set; every other input keeps its default, which is
// the normal state unless a test changes it.
StatusMenuInputs base()
{
    StatusMenuInputs in;
    in.version = "1.2";
    in.searchShortcut = "Ctrl+Alt+Space";
    return in;
}

// The tail of every menu. Entry 4 is the pause row that the disabled case swaps out, and the
// separators stand as "S".
const std::vector<std::string> commands{"S",
                                        "About Typlark",
                                        "S",
                                        "Settings\u2026",
                                        "Pause Expansion",
                                        "S",
                                        "Search Snippets\u2026",
                                        "New Snippet",
                                        "Open Editor",
                                        "Expansion Log",
                                        "Statistics",
                                        "S",
                                        "Welcome Tour\u2026",
                                        "Typlark Website",
                                        "S",
                                        "Quit Typlark"};

// head is taken by value, so the caller's vector is left unchanged; tail defaults to the standard
// command tail.
std::vector<std::string> with(std::vector<std::string> head, std::vector<std::string> tail = commands)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

TEST(StatusMenuModel, RowsPerState)
{
    struct Case {
        const char* name;
        MenuBarState state;
        bool enabled;
        std::string stateLine;
        typlark::ui::Tone tone;
        std::vector<std::string> rows;
    };
    // Counting from 0 (S, About, S, Settings, Pause), index 4 is the pause row, which reads Resume
    // while expansion is off.
    auto resumed = commands;
    resumed[4] = "Resume Expansion";
    // The state line and tone are read from the first row, the header. Only the permission and
    // secure-input states add a banner between the header and the commands.
    const Case cases[] = {
        {"normal", MenuBarState::normal(), true, "Expanding in every app", typlark::ui::Tone::success, with({"H"})},
        {"disabled", MenuBarState::disabled(), false, "Expansion is off", typlark::ui::Tone::neutral,
         with({"H"}, resumed)},
        {"permission missing", MenuBarState::permissionMissing(), true, "Waiting for a permission",
         typlark::ui::Tone::danger, with({"H", "B:Typlark cannot expand yet"})},
        {"secure input", MenuBarState::secureInputHeldBy("Firefox"), true, "Paused: Firefox is asking for a password",
         typlark::ui::Tone::warn, with({"H", "B:Firefox is asking for a password"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuInputs in = base();
        in.state = c.state;
        // Only the disabled case turns expansion off, and that is what makes the Resume wording
        // appear.
        in.expansionEnabled = c.enabled;
        const auto rows = buildStatusMenuRows(in);
        EXPECT_EQ(outline(rows), c.rows);
        EXPECT_EQ(rows.front().stateLine, c.stateLine);
        EXPECT_EQ(rows.front().tone, c.tone);
    }
}

TEST(StatusMenuModel, CommandRowsCarryTheirKeysAndSymbols)
{
    const auto rows = buildStatusMenuRows(base());
    // Returns a copy of the first row whose title matches.
    auto find = [&](const std::string& title) {
        return *std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.title == title; });
    };
    EXPECT_EQ(find("Settings\u2026").keys, "Ctrl+,");
    EXPECT_EQ(find("Quit Typlark").keys, "Ctrl+Q");
    // The search row's keys come from searchShortcut, not from a fixed table.
    EXPECT_EQ(find("Search Snippets\u2026").keys, "Ctrl+Alt+Space");
    EXPECT_EQ(find("Expansion Log").keys, "");
    EXPECT_EQ(find("About Typlark").trailingText, "v1.2");
    EXPECT_EQ(find("Pause Expansion").symbol, "pause.circle");
    // The header shows the same shortcut; with searchShortcut empty it reads "Not set".
    EXPECT_EQ(rows.front().hotkey, "Ctrl+Alt+Space");

    StatusMenuInputs unset = base();
    unset.searchShortcut.reset();
    EXPECT_EQ(buildStatusMenuRows(unset).front().hotkey, "Not set");
}

TEST(StatusMenuModel, WarningRowsInOrderWithTheirTooltips)
{
    StatusMenuInputs in = base();
    in.competitor = "Espanso";
    // Two claiming apps give the tooltip "2 other apps claim it". With one app and a sentence set,
    // the edge test below shows the sentence wording instead.
    in.shortcutConflicts = 2;
    // Clusters give the row title, "2 trigger conflicts"; rules give the count at the start of the
    // tooltip.
    in.conflictClusters = 2;
    in.conflictRules = 5;
    in.libraryWarnings = {{"Changes not saved", "groups could not be written: No space left on device."}};
    // 3599.0 is just under the hour at which the edge test shows the problem row dropping out, so
    // this row is kept.
    in.lastProblem = StatusMenuInputs::Problem{"The clipboard was busy", "detail", 3599.0};
    // With the first field false, the "Sync stopped" row appears with the string as its tooltip,
    // and the count 1 gives the singular set-aside row.
    in.sync = StatusMenuInputs::Sync{false, std::string("server gone"), 1};
    in.update = StatusMenuInputs::Update{"Typlark 2.0 is ready", "Install and relaunch"};
    const auto rows = buildStatusMenuRows(in);
    // The order is header, competitor banner, key conflict, trigger conflicts, library warning,
    // last problem, sync stopped, set aside, then a separator before the update row and the
    // commands.
    const std::vector<std::string> expected = with({"H", "B:Espanso is running too", "Search Snippets' keys are taken",
                                                    "2 trigger conflicts", "Changes not saved",
                                                    "The clipboard was busy", "Sync stopped. Open Settings to see why.",
                                                    "1 snippet set aside by sync", "S", "Typlark 2.0 is ready"});
    EXPECT_EQ(outline(rows), expected);
    EXPECT_EQ(rows[2].tooltip, "2 other apps claim it. Click to see them in Settings.");
    EXPECT_EQ(rows[2].keys, "Ctrl+Alt+Space");
    EXPECT_TRUE(rows[3].warning);
    // rfind with position 0 is a prefix test: the tooltip starts with this sentence.
    EXPECT_EQ(rows[3].tooltip.rfind("5 snippets share an abbreviation with another", 0), 0u);
    EXPECT_TRUE(rows[4].warning);
    // A library warning row opens the log when clicked.
    EXPECT_EQ(rows[4].action, StatusMenuAction::showLog);
    EXPECT_EQ(rows[4].tooltip, "groups could not be written: No space left on device.");
    EXPECT_EQ(rows[6].tooltip, "server gone");
}

TEST(StatusMenuModel, EdgesOfTheWarningRows)
{
    StatusMenuInputs in = base();
    // A single cluster gives the singular "1 trigger conflict".
    in.conflictClusters = 1;
    in.conflictRules = 2;
    in.lastProblem = StatusMenuInputs::Problem{"old", "", 3600.0};
    in.shortcutConflicts = 1;
    in.shortcutConflictSentence = "the screenshot tool's shortcut";
    // With the first Sync field true the "stopped" row is hidden, yet the count of 3 still gives a
    // plural set-aside row.
    in.sync = StatusMenuInputs::Sync{true, std::string("stopped"), 3};
    const auto words = outline(buildStatusMenuRows(in));
    EXPECT_NE(std::find(words.begin(), words.end(), "1 trigger conflict"), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), "old"), words.end()); // an hour old: gone
    EXPECT_EQ(std::find(words.begin(), words.end(), "Sync stopped. Open Settings to see why."), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "3 snippets set aside by sync"), words.end());
    // There is no competitor here, so the key-conflict row is rows[1], right after the header; the
    // sentence replaces the count wording in its tooltip.
    EXPECT_EQ(buildStatusMenuRows(in)[1].tooltip,
              "It is also the screenshot tool's shortcut. Click to see it in Settings.");

    // No stored shortcut: no conflict row.
    in.searchShortcut.reset();
    // shortcutConflicts is still 1, yet the row depends on a stored shortcut being present.
    const auto none = outline(buildStatusMenuRows(in));
    EXPECT_EQ(std::find(none.begin(), none.end(), "Search Snippets' keys are taken"), none.end());
}

TEST(StatusMenuModel, StateLines)
{
    struct Case {
        bool onlyThese;
        int excluded;
        std::vector<std::string> names;
        std::string line;
    };
    const Case scopes[] = {
        {false, 0, {}, "Expanding in every app"},
        {false, 1, {}, "Expanding in every app but 1"},
        {true, 0, {}, "Not expanding anywhere: no apps chosen"},
        {true, 0, {"org.example.Missing"}, "Expanding only in org.example.Missing"},
        {true, 0, {"Firefox", "Kate"}, "Expanding only in 2 apps"},
    };
    for (const auto& c : scopes) {
        StatusMenuInputs in = base();
        in.onlyThese = c.onlyThese;
        in.excludedCount = c.excluded;
        in.includedNames = c.names;
        EXPECT_EQ(statusMenuStateLine(in), c.line);
    }

    StatusMenuInputs in = base();
    in.state = MenuBarState::secureInputHeldBy("Kate");
    in.holderGone = true;
    in.looksStuck = true;
    // A holder that is gone and looks stuck gives the "quit" wording.
    EXPECT_EQ(statusMenuStateLine(in), "Paused: Kate quit without letting go");
    in.holderGone = false;
    in.heldForWords = "3 minutes";
    EXPECT_EQ(statusMenuStateLine(in), "Paused: Kate has held the keyboard 3 minutes");
    // The stuck case gives rows[1] exactly two buttons.
    EXPECT_EQ(buildStatusMenuRows(in)[1].buttons.size(), 2u);
    in.looksStuck = false;
    in.holderIsFrontmost = false;
    in.holderPidKnown = true;
    // Not stuck, not frontmost and with a known pid, the holder is described as having a password
    // field open.
    EXPECT_EQ(statusMenuStateLine(in), "Paused: Kate has a password field open");
}

TEST(StatusMenuModel, TooltipAndImagePerState)
{
    EXPECT_EQ(statusItemTooltip(MenuBarState::normal()), "Typlark");
    EXPECT_EQ(statusItemTooltip(MenuBarState::disabled()), "Typlark: expansion is off");
    EXPECT_EQ(statusItemTooltip(MenuBarState::permissionMissing()), "Typlark: a permission is missing");
    // Quotes in the holder's name pass into the tooltip unchanged.
    EXPECT_EQ(statusItemTooltip(MenuBarState::secureInputHeldBy("Kate \"2\"")),
              "Typlark: paused while Kate \"2\" has the keyboard");
    EXPECT_EQ(statusItemImage(MenuBarState::secureInputHeldBy("x")), "MenuBarSecureInputTemplate");
}
