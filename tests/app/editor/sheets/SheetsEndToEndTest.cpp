// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's sheets in the real typlark on the test desktop, reached
// through the editor's own openers and driven like a user, on a library
// whose ";hiq" says "Hello from Typlark": what each sheet writes is read back
// from the library's files and from what an xterm receives.
//   scripts/test-desktop.sh ctest -R app_editor_sheets_end_to_end
#include "EditorDesktopFixture.h"

#include <ctime>

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

// Today as the Dates pack's ";ds" writes it (yyyy-MM-dd, local time).
std::string todayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

class SheetsEndToEnd : public EditorDesktopFixture {
protected:
    // One group "Mine" holding ";hiq", and nothing else.
    void hello() { makeLibrary(TestLibrary().snippet("hiq", "Hello from Typlark").label("Hello")); }
    // typlark with the editor open on "Mine".
    std::string openEditor(const std::string& open = "editor")
    {
        launch(open);
        const auto editor = editorWindow();
        EXPECT_TRUE(editor) << log();
        return editor.value_or("");
    }
    // The X id of our window with that title, once it shows.
    std::string sheet(const std::string& title)
    {
        const auto window = waitForWindow(title, typlark->process(), 20s);
        EXPECT_TRUE(window) << title << "\n" << log();
        return window.value_or("");
    }
    // The place of the first control so named inside the window, once it
    // stops moving (a sheet grows as it fills; controls of an arrangement
    // that does not fit are left where the layout had them).
    std::optional<std::pair<int, int>> settled(const std::string& name, const std::string& windowTitle,
                                               const std::string& windowId)
    {
        const auto inside = [&]() -> std::optional<std::pair<int, int>> {
            const auto box = windowBox(windowId);
            for (const auto& place : placesOf(name, windowTitle)) {
                if (box && box->contains(place.first, place.second)) {
                    return place;
                }
            }
            return std::nullopt;
        };
        // The place seen last; none while the control did not show.
        std::pair<int, int> last{-1, -1};
        bool seen = false;
        const bool held = waitUntil(
            [&] {
                const auto now = inside();
                const bool same = now && seen && *now == last;
                seen = now.has_value();
                if (now) {
                    last = *now;
                }
                return same;
            },
            20s, 100ms);
        return held ? std::optional<std::pair<int, int>>(last) : std::nullopt;
    }
    // Clicks a control once its place has settled inside its window as the
    // X server has it.
    bool clickSettled(const std::string& name, const std::string& windowTitle, const std::string& windowId)
    {
        const auto at = settled(name, windowTitle, windowId);
        if (!at) {
            ADD_FAILURE() << "\"" << name << "\" does not show in \"" << windowTitle << "\"";
            return false;
        }
        return clickAt(at->first, at->second, windowId);
    }
};

TEST_F(SheetsEndToEnd, FindAndReplaceChangesWhatTheNextExpansionTypes)
{
    hello();
    // Ctrl+Shift+F's open word.
    launch("find");
    const std::string find = sheet("Find and Replace");
    ASSERT_FALSE(find.empty());
    ASSERT_TRUE(focusWindow(find));
    // The Find field has the keyboard; Tab goes on to "Replace with".
    type("Typlark");
    press(platform::keysym::tab);
    type("Larkspur");
    run("import -window root " TYPLARK_TEST_OUTPUT "/sheets-desktop-find.png");
    ASSERT_TRUE(clickSettled("Replace 1", "Find and Replace", find));
    ASSERT_TRUE(waitFor("find and replace: 1 replacement(s) in 1 field(s)")) << log();
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"Hello from Larkspur"}).empty(); }, 10s));
    press(platform::keysym::escape);
    EXPECT_EQ(expandInXterm(";hiq", "Hello from Larkspur"), "Hello from Larkspur") << log();
}

TEST_F(SheetsEndToEnd, ADeletedSnippetComesBackToItsPlaceWithCtrlZ)
{
    makeLibrary(TestLibrary()
                    .snippet("aq", "first")
                    .label("Alpha")
                    .snippet("hiq", "Hello from Typlark")
                    .label("Hello")
                    .snippet("zq", "last")
                    .label("Zed"));
    const std::string editor = openEditor();
    ASSERT_FALSE(editor.empty());
    ASSERT_TRUE(clickOn("Hello, ;hiq", editor, "Typlark"));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Snippets"; }, 20s, 100ms)) << focusedName();
    press(platform::keysym::deleteKey);
    const std::string ask = sheet("Delete");
    ASSERT_FALSE(ask.empty());
    ASSERT_TRUE(focusWindow(ask));
    press(platform::keysym::returnKey);
    ASSERT_TRUE(waitUntil([&] { return fileHolding(root, {"\"hiq\""}).empty(); }, 10s)) << log();

    // The list has the focus again: Ctrl+Z reaches the editor's undo.
    ASSERT_TRUE(focusWindow(editor));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Snippets"; }, 20s, 100ms)) << focusedName();
    ctrl('z');
    std::string file;
    ASSERT_TRUE(waitUntil([&] { return !(file = fileHolding(root, {"\"hiq\""})).empty(); }, 10s)) << log();
    const auto alpha = file.find("\"Alpha\"");
    const auto hello = file.find("\"Hello\"");
    const auto zed = file.find("\"Zed\"");
    EXPECT_TRUE(alpha < hello && hello < zed) << file;
    EXPECT_EQ(expandInXterm(";hiq", "Hello from Typlark"), "Hello from Typlark") << log();
}

TEST_F(SheetsEndToEnd, KeepThisOneEndsATriggerConflict)
{
    makeLibrary(TestLibrary()
                    .snippet("hiq", "Hello from Typlark")
                    .label("Hello")
                    .snippet("hiq", "Howdy from Typlark")
                    .label("Howdy"));
    const std::string editor = openEditor();
    ASSERT_FALSE(editor.empty());
    ASSERT_TRUE(clickOn("Trigger Conflicts", editor, "Typlark"));
    const std::string issues = sheet("Trigger Conflicts");
    ASSERT_FALSE(issues.empty());
    run("import -window root " TYPLARK_TEST_OUTPUT "/sheets-desktop-conflicts.png");
    ASSERT_TRUE(clickSettled("Keep This One", "Trigger Conflicts", issues));
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"hiq2\""}).empty(); }, 10s)) << log();
    ASSERT_TRUE(focusWindow(issues));
    press(platform::keysym::escape);

    // Both fire now, one as ";hiq", the other as ";hiq2".
    const std::string file = fileHolding(root, {"\"hiq2\""});
    const bool helloKept = file.find("\"abbreviation\": \"hiq\",\n        \"content\": \"Hello") != std::string::npos;
    const std::string first = helloKept ? "Hello from Typlark" : "Howdy from Typlark";
    const std::string second = helloKept ? "Howdy from Typlark" : "Hello from Typlark";
    EXPECT_EQ(expandInXterm(";hiq", first), first) << file;
    EXPECT_EQ(expandInXterm(";hiq2", second), second) << file;
}

TEST_F(SheetsEndToEnd, GroupSettingsRenameAndGiveTheGroupItsOwnPrefix)
{
    hello();
    const std::string editor = openEditor();
    ASSERT_FALSE(editor.empty());

    // The group's context menu: "Group Settings…" is its first row.
    const auto row = whereIs("Mine", "Typlark");
    ASSERT_TRUE(row);
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(row->first) + " " + std::to_string(row->second)));
    ASSERT_TRUE(waitUntil([&] { return pointerOver(editor); }, 10s, 50ms));
    auto before = ourWindows();
    ASSERT_TRUE(run("xdotool click 3"));
    // The menu takes the keyboard once it shows.
    ASSERT_TRUE(waitForNewWindow(before));
    press(platform::keysym::down);
    press(platform::keysym::returnKey);
    const std::string settings = sheet("Group Settings");
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(focusWindow(settings));

    ASSERT_TRUE(clickSettled("Group name", "Group Settings", settings));
    ctrl('a');
    type("Renamed");
    ASSERT_TRUE(waitShowing("Renamed", "Typlark")) << "the sidebar row";
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"name\": \"Renamed\""}).empty(); }, 10s));

    // Prefix: "Its own", then "!!".
    before = ourWindows();
    ASSERT_TRUE(clickSettled("Global (;)", "Group Settings", settings));
    ASSERT_TRUE(waitForNewWindow(before));
    // The third row, "Its own".
    for (int i = 0; i < 3; ++i) {
        press(platform::keysym::down);
    }
    press(platform::keysym::returnKey);
    ASSERT_TRUE(clickSettled("Its own prefix", "Group Settings", settings));
    type("!!");
    ASSERT_TRUE(waitUntil(
        [&] {
            return !fileHolding(root, {"\"prefix\": \"!!\"", "\"prefixMode\": \"custom\""}).empty();
        },
        10s))
        << log();
    press(platform::keysym::escape);

    // ";hiq" passes unexpanded; "!!hiq" after it expands.
    EXPECT_EQ(expandInXterm("!!hiq", "Hello from Typlark", ";hiq"), ";hiq\tHello from Typlark") << log();
}

TEST_F(SheetsEndToEnd, APackAddedExpandsAndItsRemovalIsUndone)
{
    hello();
    const std::string editor = openEditor();
    ASSERT_FALSE(editor.empty());
    ASSERT_TRUE(clickOn("Packs", editor, "Typlark"));
    const std::string packs = sheet("Packs");
    ASSERT_FALSE(packs.empty());

    // "Dates and Times" is the first card: its "Add" is the first one.
    ASSERT_TRUE(clickSettled("Add", "Packs", packs));
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"abbreviation\": \"ds\""}).empty(); }, 10s)) << log();
    run("import -window root " TYPLARK_TEST_OUTPUT "/sheets-desktop-packs.png");
    const std::string today = todayText();
    EXPECT_EQ(expandInXterm(";ds", today), today) << log();

    // The card now offers "Remove"; the group goes, and Ctrl+Z in the
    // editor brings it back.
    ASSERT_TRUE(clickSettled("Remove", "Packs", packs));
    ASSERT_TRUE(waitUntil([&] { return fileHolding(root, {"\"abbreviation\": \"ds\""}).empty(); }, 10s)) << log();
    // Return would press the card's button the click left focused; Escape
    // closes the sheet as "Done" does.
    ASSERT_TRUE(focusWindow(packs));
    press(platform::keysym::escape);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows("Packs").empty(); }, 10s));
    ASSERT_TRUE(focusWindow(editor));
    ctrl('z');
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"abbreviation\": \"ds\""}).empty(); }, 10s)) << log();
    EXPECT_EQ(expandInXterm(";ds", today), today) << log();
}

TEST_F(SheetsEndToEnd, RestoringAnEarlierVersionPutsItsTextBack)
{
    // Saved long ago, so the first edit keeps it as a version.
    hello();
    const std::string editor = openEditor();
    ASSERT_FALSE(editor.empty());
    ASSERT_TRUE(clickOn("Hello, ;hiq", editor, "Typlark"));
    ASSERT_TRUE(focusWindow(editor));
    ASSERT_TRUE(clickOn("Content", editor, "Typlark"));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Content"; }, 20s, 100ms)) << focusedName();
    ctrl('a');
    type("Goodbye from Typlark");
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"Goodbye from Typlark\""}).empty(); }, 20s)) << log();

    ASSERT_TRUE(clickSettled("History", "Typlark", editor));
    const std::string history = sheet("History");
    ASSERT_FALSE(history.empty());
    run("import -window root " TYPLARK_TEST_OUTPUT "/sheets-desktop-history.png");
    // The newest earlier version is picked when the sheet opens.
    ASSERT_TRUE(clickSettled("Restore This Version", "History", history));
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"Hello from Typlark\""}).empty(); }, 10s)) << log();
    EXPECT_TRUE(fileHolding(root, {"\"Goodbye from Typlark\""}).empty());
    EXPECT_EQ(expandInXterm(";hiq", "Hello from Typlark"), "Hello from Typlark") << log();
}

} // namespace
