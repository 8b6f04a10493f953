// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark with the sample library on the test desktop, driven like
// a user: the tray's "Open Editor" opens the editor, "+" makes a group,
// Ctrl+N a snippet whose label, abbreviation and content are typed in; the
// group file holds it, a deletion is undone, and typing its trigger in an
// xterm expands it. The tray's "New Snippet" lands in a writable group, and
// a second open request brings the same window back.
//   scripts/test-desktop.sh ctest -R app_editor_desktop
#include "EditorDesktopFixture.h"

#include <algorithm>
#include <iostream>

#include "TestLibrary.h"
#include "core/BuiltInPacks.h"
#include "core/SampleLibrary.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

core::Date now()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

class EditorDesktop : public EditorDesktopFixture {
protected:
    void SetUp() override
    {
        EditorDesktopFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The sample library, with the Dates pack ordered before every group.
        makeLibrary(TestLibrary().fill([](core::SnippetStore& store) {
            for (auto& group : core::SampleLibrary().groups(now())) {
                store.add(group);
            }
            store.add(core::BuiltInPacks::group(core::BuiltInPacks::dates(), -1, now()));
        }));
    }
};

TEST_F(EditorDesktop, ASnippetMadeInTheEditorIsSavedUndoneAndExpands)
{
    launch();

    // The tray mark's menu: "Open Editor" (Ctrl+E).
    ASSERT_TRUE(pickTrayRow('e')) << log();
    const auto editor = editorWindow();
    ASSERT_TRUE(editor) << log();
    const auto box = windowBox(*editor);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->width, 1240);
    EXPECT_EQ(box->height, 680);
    EXPECT_TRUE(showing("File", "Typlark")) << "the main menu bar";

    // "+" in the sidebar: a group "New Group", shown in the list.
    ASSERT_TRUE(clickOn("New Group", *editor, "Typlark"));
    ASSERT_TRUE(waitShowing("NEW GROUP", "Typlark")) << log();
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"New Group\""}).empty(); }, 10s)) << log();

    // Ctrl+N: the new snippet's Label field takes the focus.
    ASSERT_TRUE(focusWindow(*editor));
    ctrl('n');
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Label"; }, 20s, 100ms)) << focusedName();
    type("Greeting");
    press(platform::keysym::tab);
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Abbreviation"; }, 20s, 100ms)) << focusedName();
    type("hiq");
    ASSERT_TRUE(clickOn("Content", *editor, "Typlark"));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Content"; }, 20s, 100ms)) << focusedName();
    type("Hello from Typlark");
    const auto typed = std::chrono::steady_clock::now();

    const std::vector<std::string> greeting = {"\"New Group\"", "\"Greeting\"", "\"abbreviation\": \"hiq\"",
                                               "\"content\": \"Hello from Typlark\""};
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, greeting).empty(); }, 20s, 20ms)) << log();
    std::cout << "saved "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed).count()
              << " ms after the last key (the edit waits 0.7 s)\n";

    // Deleted from the list, confirmed, then put back with Ctrl+Z.
    ASSERT_TRUE(clickOn("Greeting, ;hiq", *editor, "Typlark"));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Snippets"; }, 20s, 100ms)) << focusedName();
    press(platform::keysym::deleteKey);
    const auto sheet = waitForWindow("Delete", typlark->process(), 20s);
    ASSERT_TRUE(sheet) << log();
    ASSERT_TRUE(focusWindow(*sheet));
    press(platform::keysym::returnKey);
    ASSERT_TRUE(waitUntil([&] { return fileHolding(root, {"\"hiq\""}).empty(); }, 10s)) << log();
    ASSERT_TRUE(focusWindow(*editor));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Snippets"; }, 20s, 100ms)) << focusedName();
    ctrl('z');
    ASSERT_TRUE(waitUntil([&] { return !fileHolding(root, greeting).empty(); }, 10s)) << log();

    // The matcher knows it again: ";hiq" and Tab in an xterm.
    EXPECT_EQ(expandInXterm(";hiq", "Hello from Typlark"), "Hello from Typlark") << log();

    // typlark://editor from a second start brings the same window in front
    // of a terminal that covers it (what is in front is what the pointer is
    // over).
    const std::string title = "typlark-editor-cover-" + std::to_string(::getpid());
    ChildProcess cover({"xterm", "-title", title, "-geometry", "80x24+200+200"});
    const auto coverWindow = waitForWindow(title, &cover);
    ASSERT_TRUE(coverWindow);
    const auto coverBox = windowBox(*coverWindow);
    ASSERT_TRUE(coverBox);
    ASSERT_TRUE(run("xdotool mousemove --sync " + std::to_string(coverBox->x + coverBox->width / 2) + " "
                    + std::to_string(coverBox->y + coverBox->height / 2)));
    // (xterm's window under the pointer is an inner one of its own.)
    std::string where;
    ASSERT_TRUE(waitUntil([&] { return !pointerOver(*editor, &where) && where.find("WINDOW=") != std::string::npos; },
                          10s, 50ms));
    const auto before = occurrences(log(), "editor window shown");
    // A link goes to the running copy whatever library the second one would open.
    typlark->runAnother({"typlark://editor"}, {{"TYPLARK_STORE_ROOT", std::nullopt}});
    EXPECT_TRUE(waitUntil([&] { return occurrences(log(), "editor window shown") > before; }, 30s)) << log();
    EXPECT_TRUE(waitUntil([&] { return pointerOver(*editor, &where); }, 10s, 50ms)) << where;
    EXPECT_EQ(editorWindowCount(), 1);
}

TEST_F(EditorDesktop, TheTraysNewSnippetLandsInTheFirstWritableGroup)
{
    launch();
    // The tray mark's menu: "New Snippet" (Ctrl+N).
    ASSERT_TRUE(pickTrayRow('n')) << log();
    ASSERT_TRUE(editorWindow()) << log();
    // The Dates pack comes first; the sample library's first group takes it.
    const auto samples = core::SampleLibrary().groups(now());
    const auto first = std::min_element(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
                           return a.order < b.order;
                       })->name;
    ASSERT_TRUE(waitUntil(
        [&] {
            return !fileHolding(root, {"\"" + first + "\"", "\"New Snippet\""}).empty();
        },
        10s))
        << log();
    EXPECT_EQ(fileHolding(root, {"\"packID\": \"dates\"", "\"New Snippet\""}), "");
}

} // namespace

namespace {

// The editor showing one snippet while the desktop switches between light
// and dark. The stand-in portal owns its name on the test desktop's own bus,
// which starts no real portal and which no other test on the desktop uses
// meanwhile; the controls are found on its accessibility bus.
using EditorLiveAppearance = EditorDesktopFixture;

// A control's box on the screen, found on the accessibility bus.
std::optional<WindowBox> boxOf(const std::string& name)
{
    const auto out = run("/usr/bin/python3 -W ignore " TYPLARK_SUPPORT_SCRIPTS "/where.py Typlark --box \"" + name
                             + "\" Typlark 2>/dev/null",
                         20);
    WindowBox box;
    std::istringstream in(out.value_or(""));
    if (!(in >> box.x >> box.y >> box.width >> box.height)) {
        return std::nullopt;
    }
    return box;
}

TEST_F(EditorLiveAppearance, TheLabelAndTheTriggerChipReadAfterASwitchEachWay)
{
    const std::string ready = scratchDir("editor-live-appearance-portal") + "/ready";
    // Light at first; each line sent switches it.
    ChildProcess portal({"/usr/bin/python3", TYPLARK_SUPPORT_SCRIPTS "/fake_portal.py", "2", ready});
    ASSERT_TRUE(waitUntil([&] { return readFile(ready).has_value(); }, 20s)) << "the stand-in portal never started";
    makeLibrary(TestLibrary().group("Work").snippet("sig", "Best regards").label("Signature"));
    launch("editor");
    const auto editor = editorWindow();
    ASSERT_TRUE(editor) << log();
    ASSERT_TRUE(clickOn("Signature, ;sig", *editor, "Typlark"));
    ASSERT_TRUE(waitShowing(";sig", "Typlark")) << "the trigger chip";

    const std::pair<const char*, bool> steps[] = {{"1", true}, {"2", false}, {"1", true}};
    for (const auto& [scheme, dark] : steps) {
        SCOPED_TRACE(dark ? "dark" : "light");
        portal.send(scheme);
        // The chip's fill tells the switch has been drawn.
        std::optional<WindowBox> chip;
        const auto fill = [&] {
            chip = boxOf(";sig");
            const auto values = chip ? luminances("root", chip->x + 1, chip->y + 1, 1, 1) : std::vector<double>{};
            return values.empty() ? -1.0 : values.front();
        };
        ASSERT_TRUE(waitUntil(
            [&] {
                const double l = fill();
                return l >= 0 && (dark ? l < 0.25 : l > 0.5);
            },
            20s, 200ms))
            << "the chip's fill: " << fill();
        const auto label = boxOf("Label");
        ASSERT_TRUE(label && chip);
        // Inside the field's frame: its ground and its words.
        EXPECT_GE(inkContrast("root", label->x + 4, label->y + 4, label->width - 8, label->height - 8), 4.5);
        EXPECT_GE(inkContrast("root", chip->x + 1, chip->y + 1, chip->width - 2, chip->height - 2), 4.5);
        run("import -window " + *editor + " " TYPLARK_TEST_OUTPUT "/editor-desktop-live-" + (dark ? "dark" : "light")
            + ".png");
    }
}

} // namespace

namespace {

// Typlark's own windows with a library of three snippets: the keyboard
// listener matches what is typed there too, but never expands it; the key
// that ended the abbreviation must still reach the window.
class OwnWindows : public EditorDesktopFixture {
protected:
    void SetUp() override
    {
        EditorDesktopFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        makeLibrary(TestLibrary().snippet("sig", "Best regards, Ada").snippet("me8", "Meet at 8").snippet("pad", ""));
    }
    // The text of our control with that accessible name.
    static std::string textOf(const std::string& name)
    {
        return run("/usr/bin/python3 -W ignore " TYPLARK_SUPPORT_SCRIPTS "/press.py Typlark --text \"" + name
                       + "\" 2>/dev/null",
                   20)
            .value_or("");
    }
    static bool textIs(const std::string& name, const std::string& expected, std::string* last)
    {
        return waitUntil(
            [&] {
                *last = textOf(name);
                while (!last->empty() && last->back() == '\n') {
                    last->pop_back();
                }
                return *last == expected;
            },
            20s, 100ms);
    }
};

} // namespace

// The Try It pane: "Click one of these, or type it, then press Tab". Typed,
// the abbreviation expands in the field, by the field's own matcher; the
// keyboard listener's Tab must not be lost on the way.
TEST_F(OwnWindows, AnAbbreviationTypedIntoTheTryItFieldExpandsThere)
{
    launch("welcome:tryit");
    ASSERT_TRUE(waitShowing("Try it here")) << log();
    ASSERT_TRUE(run("/usr/bin/python3 -W ignore " TYPLARK_SUPPORT_SCRIPTS
                    "/press.py Typlark --focus \"Try it here\" 2>/dev/null",
                    20));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Try it here"; }, 20s, 100ms)) << focusedName();
    std::string text;
    type(";sig");
    ASSERT_TRUE(textIs("Try it here", ";sig", &text)) << text;
    // A key right after Tab comes after the expansion.
    press(platform::keysym::tab);
    type("!");
    EXPECT_TRUE(textIs("Try it here", "Best regards, Ada!", &text)) << text << "\n" << log();
    type(" x ;me8");
    press(platform::keysym::tab);
    EXPECT_TRUE(textIs("Try it here", "Best regards, Ada! x Meet at 8", &text)) << text << "\n" << log();
}

// The editor's content: an abbreviation typed there stays as typed, and the
// Tab after it goes in like any other key, before the next one.
TEST_F(OwnWindows, TheEditorsContentKeepsTheTabAfterAnAbbreviation)
{
    launch("editor");
    const auto editor = editorWindow();
    ASSERT_TRUE(editor) << log();
    ASSERT_TRUE(clickOn("pad, ;pad", *editor, "Typlark")) << log();
    ASSERT_TRUE(clickOn("Content", *editor, "Typlark"));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Content"; }, 20s, 100ms)) << focusedName();
    type("x ;me8");
    press(platform::keysym::tab);
    type("y");
    EXPECT_TRUE(waitUntil([&] { return !fileHolding(root, {"\"content\": \"x ;me8\\ty\""}).empty(); }, 20s, 50ms))
        << "the group file:\n"
        << fileHolding(root, {"\"pad\""}) << "\n"
        << log();
    EXPECT_NE(log().find("typing inside Typlark itself"), std::string::npos) << log();
}
