// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real typlark on the test desktop (scripts/test-desktop.sh), driven
// like a user: controls are found on the accessibility bus where a user
// sees them and clicked with xdotool; keys come through XTest; what was
// saved is read from the library's files, what was expanded from an xterm.
// Every wait is on something observable, with a deadline.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "core/SnippetStore.h"
#include "platform/linux/X11GlobalShortcut.h"
#include "platform/linux/X11KeyInjector.h"

namespace typlark::test {

using namespace std::chrono_literals;

struct WindowBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Where xdotool says the window is, on the screen.
inline std::optional<WindowBox> windowBox(const std::string& window)
{
    const auto out = run("xdotool getwindowgeometry --shell " + window);
    if (!out) {
        return std::nullopt;
    }
    WindowBox box;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") {
            box.x = value;
        } else if (key == "Y") {
            box.y = value;
        } else if (key == "WIDTH") {
            box.width = value;
        } else if (key == "HEIGHT") {
            box.height = value;
        }
    }
    return box;
}

// Every visible window with exactly this title.
inline std::vector<std::string> visibleWindows(const std::string& title)
{
    std::vector<std::string> ids;
    std::istringstream lines(run("xdotool search --onlyvisible --name \"^" + title + "$\"").value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            ids.push_back(line);
        }
    }
    return ids;
}

// The group files' texts, one string each.
inline std::vector<std::string> groupFileTexts(const std::string& root)
{
    std::vector<std::string> texts;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/groups", ec)) {
        if (entry.path().extension() == ".json") {
            texts.push_back(readFile(entry.path().string()).value_or(""));
        }
    }
    return texts;
}

// The text of the one group file that holds every one of these texts;
// empty when none does.
inline std::string fileHolding(const std::string& root, const std::vector<std::string>& texts)
{
    for (const auto& file : groupFileTexts(root)) {
        bool all = true;
        for (const auto& text : texts) {
            all = all && file.find(text) != std::string::npos;
        }
        if (all) {
            return file;
        }
    }
    return {};
}

inline std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class EditorDesktopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        typlark = std::make_unique<test::RunningTyplark>(TYPLARK_EXECUTABLE, "editor-desktop-library");
        root = typlark->root();
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
    }
    void TearDown() override { typlark.reset(); }

    // Writes the library, in use, before the start.
    void makeLibrary(TestLibrary library) { ASSERT_TRUE(library.inUse().write(root)); }

    // Starts typlark (with an open request when given) and waits until it
    // listens to the keyboard.
    void launch(const std::string& open = {})
    {
        test::TyplarkStart how;
        how.accessible = true;
        how.open = open;
        how.within = 30s;
        ASSERT_TRUE(typlark->start(how)) << log();
    }

    std::string log() const { return typlark->log(); }
    bool has(const std::string& text) const { return log().find(text) != std::string::npos; }
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = 20s) const
    {
        return waitUntil([&] { return has(text); }, limit, 20ms);
    }

    void type(const std::string& text)
    {
        ASSERT_TRUE(user->typeText(text, 2ms));
        user->sync();
    }
    void press(platform::KeySym key, platform::Modifiers modifiers = 0)
    {
        ASSERT_TRUE(user->pressKey(key, modifiers, 2ms));
        user->sync();
    }
    void ctrl(platform::KeySym key) { press(key, platform::bits(platform::Modifier::control)); }

    // The screen centres of the showing controls of ours with that name
    // (inside the window with that title when given), in tree order.
    static std::vector<std::pair<int, int>> placesOf(const std::string& name, const std::string& window = {})
    {
        const auto out = run(script() + " Typlark \"" + name + "\"" + (window.empty() ? "" : " \"" + window + "\"")
                                 + " 2>/dev/null",
                             20);
        std::vector<std::pair<int, int>> places;
        std::istringstream in(out.value_or(""));
        int x = 0;
        int y = 0;
        while (in >> x >> y) {
            places.emplace_back(x, y);
        }
        return places;
    }
    static std::optional<std::pair<int, int>> whereIs(const std::string& name, const std::string& window = {})
    {
        const auto places = placesOf(name, window);
        return places.empty() ? std::nullopt : std::optional(places.front());
    }
    static bool showing(const std::string& name, const std::string& window = {})
    {
        return whereIs(name, window).has_value();
    }
    static bool waitShowing(const std::string& name, const std::string& window = {},
                            std::chrono::milliseconds limit = 20s)
    {
        return waitUntil([&] { return showing(name, window); }, limit, 100ms);
    }
    static bool checked(const std::string& name, const std::string& window = {})
    {
        return run(script() + " Typlark --checked \"" + name + "\"" + (window.empty() ? "" : " \"" + window + "\"")
                       + " 2>/dev/null && echo checked",
                   20)
                   .value_or("")
                   .find("checked")
            != std::string::npos;
    }
    static std::string focusedName()
    {
        std::string name = run(script() + " Typlark --focused 2>/dev/null", 20).value_or("");
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
            name.pop_back();
        }
        return name;
    }

    // Clicks a control once it shows, in the window with this X id: the
    // pointer is moved there first and the click waits until the X server
    // puts the pointer over that window (mapped, on top, at its place), so a
    // click never lands on a window that is still coming or one in front.
    bool clickOn(const std::string& name, const std::string& windowId, const std::string& windowTitle = {})
    {
        std::optional<std::pair<int, int>> at;
        if (!waitUntil([&] { return (at = whereIs(name, windowTitle)).has_value(); }, 20s, 100ms)) {
            ADD_FAILURE() << "\"" << name << "\" is not showing";
            return false;
        }
        return clickAt(at->first, at->second, windowId);
    }
    static bool clickAt(int x, int y, const std::string& windowId)
    {
        // No --sync: it waits for a motion that never comes when the pointer
        // is already there.
        if (!run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y))) {
            return false;
        }
        const std::string place = "X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n";
        std::string where;
        const bool over = waitUntil(
            [&] { return pointerOver(windowId, &where) && where.find(place) != std::string::npos; }, 10s, 50ms);
        if (!over) {
            ADD_FAILURE() << "the pointer at " << x << "," << y << " is not over window " << windowId << ": " << where;
            return false;
        }
        return run("xdotool click 1").has_value();
    }

    // The editor: the one visible window titled "Typlark" at least the
    // editor's minimum size (the tray mark's window bears the same title).
    std::optional<std::string> editorWindow(std::chrono::milliseconds limit = 30s)
    {
        std::optional<std::string> found;
        waitUntil(
            [&] {
                for (const auto& id : visibleWindows("Typlark")) {
                    const auto box = windowBox(id);
                    if (box && box->width >= 922 && box->height >= 560) {
                        found = id;
                        return true;
                    }
                }
                return false;
            },
            limit, 50ms);
        return found;
    }
    int editorWindowCount()
    {
        int n = 0;
        for (const auto& id : visibleWindows("Typlark")) {
            const auto box = windowBox(id);
            n += box && box->width >= 922 && box->height >= 560 ? 1 : 0;
        }
        return n;
    }

    // Our visible windows (the popups included, which the accessibility bus
    // leaves out).
    static std::vector<std::string> ourWindows()
    {
        std::vector<std::string> ids;
        std::istringstream lines(run("xdotool search --onlyvisible --class \"^typlark$\"").value_or(""));
        for (std::string id; std::getline(lines, id);) {
            ids.push_back(id);
        }
        return ids;
    }
    // Waits for a window of ours that was not there before (a menu opening).
    static bool waitForNewWindow(const std::vector<std::string>& before)
    {
        return waitUntil(
            [&] {
                for (const auto& id : ourWindows()) {
                    if (std::find(before.begin(), before.end(), id) == before.end()) {
                        return true;
                    }
                }
                return false;
            },
            20s, 50ms);
    }

    // Clicks the tray mark and, once its menu is up, picks a row by the key
    // cap the row shows (Ctrl and this key). The menu is a popup, which
    // Qt leaves off the accessibility bus, so its rows cannot be found there.
    bool pickTrayRow(platform::KeySym keyCap)
    {
        std::string mark;
        if (!waitUntil([&] { return !(mark = test::trayMark()).empty(); }, 20s, 50ms)) {
            ADD_FAILURE() << "no tray mark";
            return false;
        }
        const auto before = ourWindows();
        const auto x = std::stoi(mark.substr(0, mark.find(' ')));
        const auto y = std::stoi(mark.substr(mark.find(' ') + 1));
        const std::string place = "X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n";
        if (!run("xdotool mousemove " + mark)
            || !waitUntil(
                [&] { return run("xdotool getmouselocation --shell").value_or("").find(place) != std::string::npos; },
                10s, 50ms)
            || !run("xdotool click 1")) {
            ADD_FAILURE() << "could not click the tray mark";
            return false;
        }
        if (!waitForNewWindow(before)) {
            ADD_FAILURE() << "the tray menu did not open";
            return false;
        }
        // Its key caps act once the menu holds the keyboard, not when it shows.
        if (!waitUntil([] { return platform::keyboardHeldByAnotherClient(nullptr); }, 20s, 50ms)) {
            ADD_FAILURE() << "the tray menu never took the keyboard";
            return false;
        }
        ctrl(keyCap);
        return true;
    }

    // Types `keys` and Tab into a fresh xterm (after `first` and Tab, when
    // given) and answers the line the terminal read: the expansion must be on
    // the terminal's screen (its log) before Return ends the line, since the
    // keys of an expansion are still arriving when its outcome is recorded.
    std::string expandInXterm(const std::string& keys, const std::string& expected, const std::string& first = {})
    {
        const std::string dir = scratchDir("editor-desktop-xterm-" + std::to_string(++m_xterms));
        const std::string line = dir + "/xterm.txt";
        const std::string screen = dir + "/xterm.log";
        const std::string title = "typlark-editor-desktop-" + std::to_string(::getpid()) + "-"
            + std::to_string(m_xterms);
        ChildProcess xterm({"xterm", "-title", title, "-u8", "-l", "-lf", screen, "-e", TYPLARK_XTERM_TARGET, line});
        const auto window = waitForWindow(title, &xterm);
        if (!window || !focusWindow(*window)
            || !waitUntil([&] { return std::filesystem::exists(line + ".focus"); }, 10s)) {
            ADD_FAILURE() << "no xterm";
            return {};
        }
        if (!first.empty()) {
            type(first);
            press(platform::keysym::tab);
        }
        type(keys);
        press(platform::keysym::tab);
        waitUntil([&] { return readFile(screen).value_or("").find(expected) != std::string::npos; }, 15s, 20ms);
        press(platform::keysym::returnKey);
        // One read decides: the file may appear between a failed read and
        // a look at whether it exists.
        std::string typed;
        waitUntil(
            [&] {
                const auto read = readFile(line);
                typed = read.value_or("");
                return read.has_value();
            },
            10s, 20ms);
        return typed;
    }

    std::unique_ptr<test::RunningTyplark> typlark;
    std::string root;
    std::unique_ptr<platform::X11KeyInjector> user;

private:
    static std::string script() { return "/usr/bin/python3 -W ignore " TYPLARK_SUPPORT_SCRIPTS "/where.py"; }
    int m_xterms = 0;
};

} // namespace typlark::test
