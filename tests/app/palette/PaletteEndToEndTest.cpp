// SPDX-License-Identifier: GPL-3.0-or-later
// The palette, the Search Snippets shortcut and suggestions with the real
// typlark on the test desktop, driven like a user with xdotool: the shortcut
// over a GTK entry opens the palette, typing narrows it, Return puts the
// snippet into the entry, Escape gives the keyboard back; the open word, the
// tray row and the inline-search trigger open it too; a phrase typed three
// times shows in the suggestions window, one typed into a password entry
// never does; and a shortcut another client holds is moved off before first
// use.
//   scripts/test-desktop.sh ctest -R app_palette_end_to_end
#include "TestLibrary.h"
#include "core/SnippetStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "platform/linux/X11GlobalShortcut.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

const std::string kSignature = "Best regards, Ada";

// Three snippets; with no query the often used Address comes first, so
// Return inserts the Signature only when "sig" narrowed the list.
void makeLibrary(const std::string& root)
{
    EXPECT_TRUE(TestLibrary()
                    .snippet("addr", "1 Main Street")
                    .label("Address")
                    .used(40, core::currentDate())
                    .snippet("sig", kSignature)
                    .label("Signature")
                    .snippet("tks", "Many thanks")
                    .label("Thanks")
                    .inUse()
                    .settings([](core::Settings& s) { s.suggestions.enabled = true; })
                    .write(root));
}

// typlark with a library and settings of its own. The library is where it
// is by default (under XDG_DATA_HOME): a copy started with a library folder
// named in TYPLARK_STORE_ROOT runs on its own and hands nothing over. Its
// windows are read and clicked through the accessibility bus.
std::unique_ptr<RunningTyplark> startTyplark(const std::string& name)
{
    auto app = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, name, RunningTyplark::Library::dataHome);
    makeLibrary(app->root());
    TyplarkStart how;
    how.readyWhen = {"keystroke tap created", "shortcut scan: "};
    how.accessible = true;
    app->start(how);
    return app;
}

bool xdotool(const std::string& arguments)
{
    return run("xdotool " + arguments, 30).has_value();
}

void type(const std::string& text)
{
    ASSERT_TRUE(xdotool("type --delay 40 " + quoted(text)));
}

void key(const std::string& keys)
{
    ASSERT_TRUE(xdotool("key " + keys));
}

struct Entry {
    Entry(const std::string& name, bool password = false)
        : title("typlark-palette-" + name + "-" + std::to_string(::getpid()))
        , output(scratchDir("palette-e2e-" + name) + "/entry.txt")
        , process([&] {
            std::filesystem::create_directories(std::filesystem::path(output).parent_path());
            std::vector<std::string> command{"/usr/bin/python3", TYPLARK_GTK_TARGET, title, output};
            if (password)
                command.push_back("password");
            return command;
        }())
    {
        window = waitForWindow(title, &process);
        focus();
    }
    void focus()
    {
        std::filesystem::remove(output + ".focus");
        // A window manager may have focused it already as it came up: then
        // no new focus event says so.
        focused = window && focusWindow(*window)
            && waitUntil(
                      [&] {
                          return std::filesystem::exists(output + ".focus")
                              || run("xdotool getwindowfocus").value_or("") == *window + "\n";
                      },
                      20s);
    }
    void clear()
    {
        process.send("clear");
        EXPECT_TRUE(waitForText(""));
    }
    std::string text() const { return readFile(output).value_or(""); }
    bool waitForText(const std::string& expected) const
    {
        return waitUntil([&] { return text() == expected; }, 20s);
    }

    std::string title;
    std::string output;
    ChildProcess process;
    std::optional<std::string> window;
    bool focused = false;
};

bool paletteVisible()
{
    const auto found = run("xdotool search --onlyvisible --name '^Search Snippets$'");
    return found && !found->empty();
}

// Visible and holding the keyboard: what the user types goes into it.
bool paletteFocused()
{
    const auto name = run("xdotool getwindowfocus getwindowname");
    return paletteVisible() && name && name->find("Search Snippets") != std::string::npos;
}

// The names of everything in Typlark's window titled NAME.
std::string accessibleTexts(const std::string& name)
{
    return run("/usr/bin/python3 " TYPLARK_SUPPORT_SCRIPTS "/accessible_texts.py Typlark " + quoted(name), 20)
        .value_or("");
}

bool paletteSays(const std::string& text)
{
    return accessibleTexts("Search Snippets").find(text) != std::string::npos;
}

// X may give the palette the keyboard a moment before Qt has taken it in; a
// key in that moment is lost, and a user would press it again.
// Each step is made once: a key the palette missed is a fault to see, not
// one to paper over by pressing again.
void closeWithEscape()
{
    key("Escape");
    ASSERT_TRUE(waitUntil([] { return !paletteVisible(); }, 20s, 50ms));
}

void query(const std::string& text, const std::string& footer)
{
    key("ctrl+a");
    type(text);
    ASSERT_TRUE(waitUntil([&] { return paletteSays(footer); }, 20s, 50ms)) << accessibleTexts("Search Snippets");
}

// Our tray menu shows: the window named Typlark taller than the tray mark
// (a popup holds the keyboard without a window manager giving it the
// focus).
bool menuOpen()
{
    std::istringstream windows(run("xdotool search --onlyvisible --class typlark").value_or(""));
    for (std::string window; std::getline(windows, window);) {
        const auto at = geometryFields(run("xdotool getwindowgeometry --shell " + window));
        if (run("xdotool getwindowname " + window) == "Typlark\n" && at.count("HEIGHT") != 0 && at.at("HEIGHT") > 60)
            return true;
    }
    return false;
}

class PaletteEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
};

} // namespace

TEST_F(PaletteEndToEnd, TheShortcutOverAGtkEntryNarrowsInsertsThereAndEscapeGivesTheKeyboardBack)
{
    const auto app = startTyplark("palette-e2e-shortcut");
    ASSERT_TRUE(app->ready()) << app->log();
    Entry entry("gtk");
    ASSERT_TRUE(entry.focused);

    key("ctrl+shift+space");
    ASSERT_TRUE(waitUntil(paletteFocused, 20s)) << app->log();
    EXPECT_TRUE(waitUntil([] { return paletteSays("3 of 3"); }, 20s, 100ms)) << accessibleTexts("Search Snippets");
    closeWithEscape();
    type("!");
    EXPECT_TRUE(entry.waitForText("!")) << entry.text();
    entry.clear();

    key("ctrl+shift+space");
    ASSERT_TRUE(waitUntil(paletteFocused, 20s)) << app->log();
    query("sig", "1 of 3");
    key("Return");
    EXPECT_TRUE(entry.waitForText(kSignature)) << entry.text() << "\n" << app->log();
    EXPECT_TRUE(waitUntil([] { return !paletteVisible(); }, 10s));
}

// The shortcut toggles: pressed again while the palette holds the keyboard
// it closes it, and the next key typed lands in the entry it was opened
// over. Each press is made once: a press that toggled twice (closed and
// opened again) or went nowhere leaves the palette up.
TEST_F(PaletteEndToEnd, TheShortcutPressedAgainClosesItAndTheNextKeyLandsInTheEntry)
{
    const auto app = startTyplark("palette-e2e-toggle");
    ASSERT_TRUE(app->ready()) << app->log();
    Entry entry("toggle");
    ASSERT_TRUE(entry.focused);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        key("ctrl+shift+space");
        ASSERT_TRUE(waitUntil(paletteFocused, 20s)) << app->log();
        // Filled in: the window has taken in its show, not only X its focus.
        ASSERT_TRUE(waitUntil([] { return paletteSays("3 of 3"); }, 20s, 100ms)) << accessibleTexts("Search Snippets");
        key("ctrl+shift+space");
        ASSERT_TRUE(waitUntil([] { return !paletteVisible(); }, 10s, 50ms)) << app->log();
        type(round == 0 ? "x" : "y");
        ASSERT_TRUE(entry.waitForText(round == 0 ? "x" : "xy")) << entry.text() << "\n" << app->log();
    }
    EXPECT_FALSE(paletteVisible()) << "the palette came back";
}

// The palette has no title bar: a drag on its background (the footer's
// free space) moves it, and it stays open with the keyboard.
TEST_F(PaletteEndToEnd, ADragOnItsBackgroundMovesIt)
{
    const auto app = startTyplark("palette-e2e-drag");
    ASSERT_TRUE(app->ready()) << app->log();
    Entry entry("drag");
    ASSERT_TRUE(entry.focused);
    key("ctrl+shift+space");
    ASSERT_TRUE(waitUntil(paletteFocused, 20s)) << app->log();
    const auto where = [] {
        return geometryFields(
            run("xdotool search --onlyvisible --name \"^Search Snippets$\" getwindowgeometry --shell"));
    };
    const auto before = where();
    ASSERT_FALSE(before.empty());
    const int x = before.at("X") + 400;
    const int y = before.at("Y") + before.at("HEIGHT") - 12;
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"));
    // A hand moves in steps, not in one jump.
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(x - 12 * step) + " " + std::to_string(y - 8 * step)));
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    std::map<std::string, int> after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = where();
            // The drag starts at the first step; from there the window follows all nine.
            return !after.empty() && after.at("X") == before.at("X") - 108 && after.at("Y") == before.at("Y") - 72;
        },
        10s, 50ms))
        << "from " << before.at("X") << "," << before.at("Y") << " to "
        << (after.empty() ? std::string("gone") : std::to_string(after.at("X")) + "," + std::to_string(after.at("Y")));
    EXPECT_TRUE(paletteFocused()) << "the drag took the palette's keyboard away";
    run("import -window root " TYPLARK_TEST_OUTPUT "/palette-desktop-dragged.png", 20);
    closeWithEscape();
}

TEST_F(PaletteEndToEnd, TheOpenWordTheTrayRowAndTheInlineSearchTriggerOpenIt)
{
    const auto app = startTyplark("palette-e2e-openers");
    ASSERT_TRUE(app->ready()) << app->log();
    Entry entry("openers");
    ASSERT_TRUE(entry.focused);

    EXPECT_TRUE(app->open("palette")) << "palette";
    ASSERT_TRUE(waitUntil(paletteFocused, 20s))
        << paletteVisible() << " " << run("xdotool getwindowfocus getwindowname").value_or("?") << app->log();
    closeWithEscape();

    // The tray: a click on our mark in the tray host opens the menu; Qt
    // leaves popups out of the accessibility tree, so the row is reached
    // with the arrow keys from the bottom, past the seven fixed rows below
    // it (New Snippet … Quit Typlark).
    std::string mark;
    ASSERT_TRUE(waitUntil([&] { return !(mark = trayMark()).empty(); }, 30s)) << "the tray host never showed the mark";
    ASSERT_TRUE(xdotool("mousemove " + mark + " click 1"));
    // The menu takes the keys once it holds the keyboard, not when it shows.
    ASSERT_TRUE(waitUntil([] { return menuOpen() && platform::keyboardHeldByAnotherClient(nullptr); }, 20s, 50ms))
        << "menu shown: " << menuOpen() << "\n"
        << "mark at " << mark << ", pointer " << run("xdotool getmouselocation").value_or("?") << app->log();
    key("Up Up Up Up Up Up Up Up Return");
    ASSERT_TRUE(waitUntil(paletteVisible, 20s)) << app->log();
    closeWithEscape();

    // The inline-search trigger, typed in the entry, is taken away and the
    // palette opens over it; its pick lands in the entry.
    entry.focus();
    ASSERT_TRUE(entry.focused);
    type(";;");
    ASSERT_TRUE(waitUntil([&] { return app->has("inline search opened at the caret"); }, 20s)) << app->log();
    EXPECT_TRUE(entry.waitForText("")) << entry.text();
    ASSERT_TRUE(waitUntil(paletteFocused, 20s));
    query("sig", "1 of 3");
    key("Return");
    EXPECT_TRUE(entry.waitForText(kSignature)) << entry.text() << "\n" << app->log();
}

TEST_F(PaletteEndToEnd, APhraseTypedThreeTimesBecomesASuggestionButNotInAPasswordEntry)
{
    const auto app = startTyplark("palette-e2e-suggestions");
    ASSERT_TRUE(app->ready()) << app->log();
    {
        Entry entry("phrases");
        ASSERT_TRUE(entry.focused);
        const std::string phrase = "Thanks for getting in touch with us today. ";
        for (int i = 0; i < 3; ++i)
            type(phrase);
        ASSERT_TRUE(entry.waitForText(phrase + phrase + phrase)) << entry.text();
    }
    {
        Entry secret("password", true);
        ASSERT_TRUE(secret.focused);
        for (int i = 0; i < 3; ++i)
            type("My very secret passphrase for the bank. ");
        ASSERT_TRUE(waitUntil([&] { return secret.text().size() == 3 * 40; }, 20s)) << secret.text().size();
    }
    EXPECT_TRUE(app->open("suggestions")) << "suggestions";
    std::string texts;
    EXPECT_TRUE(waitUntil(
        [&] {
            texts = accessibleTexts("Suggestions");
            return texts.find("Thanks for getting in touch with us today") != std::string::npos;
        },
        30s, 200ms))
        << texts << "\n"
        << app->log();
    EXPECT_NE(texts.find("Typed 3\u00D7"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("secret passphrase"), std::string::npos) << texts;
}

TEST_F(PaletteEndToEnd, AShortcutAnotherClientHoldsIsMovedOffBeforeFirstUse)
{
    const std::string flag = scratchDir("palette-e2e-grabber") + "/held";
    std::filesystem::create_directories(std::filesystem::path(flag).parent_path());
    std::filesystem::remove(flag);
    ChildProcess grabber({TYPLARK_KEY_GRABBER, flag});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(flag); }, 10s));

    const auto app = startTyplark("palette-e2e-conflict");
    ASSERT_TRUE(app->ready()) << app->log();
    ASSERT_TRUE(waitUntil([&] { return app->has("search shortcut moved from"); }, 30s)) << app->log();
    const std::string log = app->log();
    const auto changed = log.find("search shortcut changed to Alt+Super+Space to get out of the way of another app");
    const auto moved = log.find("search shortcut moved from Ctrl+Shift+Space to Alt+Super+Space before first use: "
                                "Ctrl+Shift+Space is already Another application's global shortcut (from a key grab)");
    const auto scanned = log.find("global shortcuts on this computer, none holding Alt+Super+Space");
    ASSERT_NE(changed, std::string::npos) << log;
    ASSERT_NE(moved, std::string::npos) << log;
    ASSERT_NE(scanned, std::string::npos) << log;
    EXPECT_LT(changed, moved);
    EXPECT_LT(moved, scanned);
}
