// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark on the test desktop (openbox), used from the keyboard
// and through the accessibility bus as a user of either would: windows
// minimised and opened again, Ctrl+W in every window, the menu bar by Alt
// and F10, the first focus of sheets and windows, Return in the permission
// window, the update window's own frame, and the tray menu read and pressed
// over AT-SPI.
//   scripts/test-desktop.sh ctest -R app_keyboard_end_to_end

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DesktopHarness.h"
#include "RunningTyplark.h"

using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

RunningTyplark* app = nullptr;
bool ready = false;

// Asks typlark over the accessibility bus (tests/support/press.py).
std::optional<std::string> atspi(const std::string& arguments)
{
    auto out = run("/usr/bin/python3 " TYPLARK_SUPPORT_SCRIPTS "/press.py Typlark " + arguments, 30);
    if (!out) {
        return std::nullopt;
    }
    return trimmed(*out);
}

// "role|name" of what has the keyboard focus inside typlark.
std::string focused()
{
    return atspi("--focused").value_or("");
}

std::string xprop(const std::string& window, const std::string& property)
{
    return run("xprop -id " + window + " " + property).value_or("");
}

bool iconic(const std::string& window)
{
    return xprop(window, "WM_STATE").find("Iconic") != std::string::npos;
}

bool active(const std::string& window)
{
    const auto out = run("xdotool getactivewindow");
    return out && trimmed(*out) == window;
}

// Mapped and not minimised away.
bool viewable(const std::string& window)
{
    return run("xwininfo -id " + window).value_or("").find("IsViewable") != std::string::npos;
}

// The active window when it bears this title, else empty (the tray mark's
// window is titled "Typlark" too, so titles alone do not tell).
std::string activeTitled(const std::string& title)
{
    const auto id = run("xdotool getactivewindow");
    if (!id) {
        return {};
    }
    const auto name = run("xdotool getwindowname " + trimmed(*id));
    return name && trimmed(*name) == title ? trimmed(*id) : std::string();
}

void key(const std::string& window, const std::string& keys)
{
    focusWindow(window);
    run("xdotool key --clearmodifiers " + keys);
}

class KeyboardEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            return;
        }
        app = new RunningTyplark(TYPLARK_EXECUTABLE, "keyboard-e2e", RunningTyplark::Library::dataHome);
        TyplarkStart how;
        how.accessible = true;
        ready = app->start(how);
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_TRUE(ready) << "typlark did not start:\n" << app->log();
    }

    // Opens the window by its open word and waits for it to come to the
    // front, not minimised and active.
    std::string open(const std::string& word, const std::string& title)
    {
        EXPECT_TRUE(app->open(word)) << word;
        std::string window;
        EXPECT_TRUE(waitUntil([&] { return !(window = activeTitled(title)).empty() && !iconic(window); }, 30s, 50ms))
            << title << " did not come to the front:\n"
            << app->log();
        return window;
    }

    // Ctrl+W closes the window, as Escape does.
    void closesWithCtrlW(const std::string& window, const std::string& title)
    {
        key(window, "ctrl+w");
        EXPECT_TRUE(waitUntil([&] { return !viewable(window); }, 20s, 50ms)) << title << " stayed open after Ctrl+W";
    }
};

} // namespace

// Shown, minimised, asked for again: the window comes back un-minimised,
// raised and active; then Ctrl+W closes it.
TEST_F(KeyboardEndToEnd, AMinimisedWindowComesBackWhenOpenedAgainAndCtrlWClosesIt)
{
    const std::pair<std::string, std::string> windows[] = {
        {"log", "Expansion Log"},
        {"statistics", "Statistics"},
        {"settings", "Typlark Settings"},
        {"permissions", "Typlark Permissions"},
    };
    for (const auto& [word, title] : windows) {
        SCOPED_TRACE(title);
        const std::string window = open(word, title);
        ASSERT_FALSE(window.empty());
        run("xdotool windowminimize " + window);
        ASSERT_TRUE(waitUntil([&] { return iconic(window); }, 20s, 50ms)) << "openbox did not minimise it";
        ASSERT_TRUE(app->open(word));
        EXPECT_TRUE(waitUntil([&] { return !iconic(window) && active(window); }, 20s, 50ms))
            << "still minimised after it was opened again";
        closesWithCtrlW(window, title);
    }
}

TEST_F(KeyboardEndToEnd, CtrlWClosesTheWelcomeWindow)
{
    const std::string window = open("welcome", "Welcome to Typlark");
    ASSERT_FALSE(window.empty());
    closesWithCtrlW(window, "Welcome to Typlark");
}

// The permission window's ring starts on its primary button, and Return
// presses it.
TEST_F(KeyboardEndToEnd, ReturnPressesThePermissionWindowsDefaultButton)
{
    const std::string window = open("permissions", "Typlark Permissions");
    ASSERT_FALSE(window.empty());
    std::string now;
    EXPECT_TRUE(waitUntil([&] { return (now = focused()) == "push button|Done"; }, 20s, 100ms)) << now;
    key(window, "Return");
    EXPECT_TRUE(waitUntil([&] { return !viewable(window); }, 20s, 50ms)) << "Return did nothing";
}

// The log opens with no control focused: no ring on its range picker.
TEST_F(KeyboardEndToEnd, TheLogOpensWithoutARingOnItsRange)
{
    const std::string window = open("log", "Expansion Log");
    ASSERT_FALSE(window.empty());
    // The window itself holds the keyboard once activated.
    std::string now;
    ASSERT_TRUE(waitUntil(
        [&] {
            now = atspi("--within " + quoted("Expansion Log") + " --focused").value_or("");
            return !now.empty();
        },
        20s, 100ms))
        << "nothing in the log has the focus";
    EXPECT_EQ(now.find("|Today"), std::string::npos) << now;
    EXPECT_EQ(now.find("|7 Days"), std::string::npos) << now;
    EXPECT_EQ(now.rfind("push button|", 0), std::string::npos) << now;
    closesWithCtrlW(window, "Expansion Log");
}

// Alt and a menu's letter opens it, F10 opens the first; Escape closes.
TEST_F(KeyboardEndToEnd, TheMenuBarOpensFromTheKeyboard)
{
    const std::string window = open("editor", "Typlark");
    ASSERT_FALSE(window.empty());
    for (const char* keys : {"alt+f", "alt+e", "alt+v", "F10"}) {
        SCOPED_TRACE(keys);
        ASSERT_FALSE(popupShowing());
        key(window, keys);
        EXPECT_TRUE(waitUntil([] { return popupShowing(); }, 10s, 50ms)) << "no menu opened";
        run("xdotool key Escape");
        ASSERT_TRUE(waitUntil([] { return !popupShowing(); }, 10s, 50ms));
    }
    closesWithCtrlW(window, "Typlark");
}

// Every sheet opens with its first control focused, and Tab moves on from
// it to another control of the sheet.
TEST_F(KeyboardEndToEnd, SheetsOpenWithTheirFirstControlFocused)
{
    for (const auto& [word, title] : {std::pair<std::string, std::string>{"import", "Import Snippets"},
                                      std::pair<std::string, std::string>{"export", "Export Snippets"}}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(app->open(word));
        const auto found = waitForWindow(title, nullptr, 30s);
        ASSERT_TRUE(found) << title << " never showed";
        const std::string sheet = *found;
        // The sheet's window holds the keyboard, as after a click on it.
        focusWindow(sheet);
        std::string first;
        // A control inside the sheet: not the sheet, not its scrolling frame.
        EXPECT_TRUE(waitUntil(
            [&] {
                first = atspi("--within " + quoted(title) + " --focused").value_or("");
                return !first.empty() && first.rfind("scroll pane|", 0) != 0 && first.rfind("filler|", 0) != 0
                    && first.rfind("dialog|", 0) != 0;
            },
            20s, 100ms))
            << first;
        key(sheet, "Tab");
        std::string next;
        EXPECT_TRUE(waitUntil(
            [&] {
                next = atspi("--within " + quoted(title) + " --focused").value_or("");
                return !next.empty() && next != first;
            },
            10s, 100ms))
            << "Tab left the focus on " << first;
        key(sheet, "Escape");
        ASSERT_TRUE(waitUntil([&] { return !viewable(sheet); }, 20s, 50ms));
    }
    std::string editor;
    if (waitUntil([&] { return !(editor = activeTitled("Typlark")).empty(); }, 10s, 50ms)) {
        closesWithCtrlW(editor, "Typlark");
    }
}

// The update window: Install holds the ring (Space would install, never
// skip), and it has a close button only: its frame is its own, so the
// window manager adds no minimise or maximise (openbox draws both on every
// frame it makes, whatever the hints say).
TEST_F(KeyboardEndToEnd, TheUpdateWindowStartsOnInstallWithACloseButtonOnly)
{
    const std::string window = open("update:found", "Typlark Update");
    ASSERT_FALSE(window.empty());
    std::string now;
    EXPECT_TRUE(waitUntil(
        [&] {
            now = atspi("--within " + quoted("Typlark Update") + " --focused").value_or("");
            return now == "push button|Install";
        },
        20s, 100ms))
        << now;
    // No frame from the window manager: no title bar, so none of its buttons.
    const std::string hints = xprop(window, "_MOTIF_WM_HINTS");
    unsigned flags = 0, functions = 0, decorations = 0;
    ASSERT_EQ(
        std::sscanf(hints.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %x, %x, %x", &flags, &functions, &decorations),
        3)
        << hints;
    EXPECT_EQ(flags & 0x2u, 0x2u) << hints;
    EXPECT_EQ(decorations, 0u) << hints;
    std::string extents;
    EXPECT_TRUE(waitUntil(
        [&] {
            extents = xprop(window, "_NET_FRAME_EXTENTS");
            return extents.find("= 0, 0, 0, 0") != std::string::npos;
        },
        10s, 50ms))
        << "the window manager frames it: " << extents;
    run("import -window root " TYPLARK_TEST_OUTPUT "/keyboard-update-window.png", 20);
    EXPECT_EQ(atspi("--within " + quoted("Typlark Update") + " --role Close").value_or(""), "push button");
    ASSERT_TRUE(atspi("--within " + quoted("Typlark Update") + " Close")) << "its close button could not be pressed";
    EXPECT_TRUE(waitUntil([&] { return !viewable(window); }, 20s, 50ms)) << "Close left it open";
}

// The tray menu as a screen reader meets it: a menu of menu items, named,
// and pressable.
TEST_F(KeyboardEndToEnd, TheTrayMenuIsReadAndPressedOverAccessibility)
{
    ASSERT_TRUE(app->open("menu"));
    std::string role;
    ASSERT_TRUE(waitUntil(
        [&] { return (role = atspi("--role " + quoted("Settings\u2026, Ctrl+,")).value_or("")) != ""; }, 20s, 100ms))
        << "the menu's rows are not on the accessibility bus";
    EXPECT_EQ(role, "menu item");
    EXPECT_EQ(atspi("--role " + quoted("Quit Typlark, Ctrl+Q")).value_or(""), "menu item");
    ASSERT_TRUE(atspi(quoted("Settings\u2026, Ctrl+,"))) << "the row could not be pressed";
    std::string settings;
    ASSERT_TRUE(waitUntil([&] { return !(settings = activeTitled("Typlark Settings")).empty(); }, 30s, 50ms))
        << "pressing the row opened nothing";
    EXPECT_FALSE(popupShowing());
    closesWithCtrlW(settings, "Typlark Settings");
}
