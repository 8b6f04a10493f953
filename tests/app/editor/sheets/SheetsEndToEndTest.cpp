// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark on the test desktop with a library whose ";hiq" says
// "Hello from Typlark": find and replace, opened by the open word "find",
// driven with the keyboard and the mouse like a user, changes what an
// xterm receives next, and the flight log holds the replacement.
//   scripts/test-desktop.sh ctest -R app_editor_sheets_end_to_end

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "DesktopHarness.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::testing;
using namespace std::chrono_literals;

namespace {

void makeLibrary(const std::string& root)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    core::SnippetStore store(core::StoreLayout(root), 500ms, scheduler, clock);
    EXPECT_TRUE(store.load());
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = "Mine";
    core::Snippet hello;
    hello.id = core::Uuid::random();
    hello.label = "Hello";
    hello.abbreviation = "hiq";
    // The line feed hands the line to the terminal's reader.
    hello.content = "Hello from Typlark\n";
    group.snippets = {hello};
    store.add(group);
    store.editSettings([](core::Settings& s) {
        s.hasSeenWelcome = true;
        s.libraryPrefixMigrated = true;
    });
    EXPECT_TRUE(store.flush());
}

class SheetsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        root = scratchDir("sheets-e2e-library");
        std::filesystem::create_directories(root);
        makeLibrary(root);
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
    }
    void TearDown() override
    {
        app.reset();
        unsetenv("TYPLARK_STORE_ROOT");
        unsetenv("TYPLARK_OPEN");
    }

    void launch(const std::string& open)
    {
        setenv("TYPLARK_STORE_ROOT", root.c_str(), 1);
        setenv("TYPLARK_OPEN", open.c_str(), 1);
        app = std::make_unique<ChildProcess>(std::vector<std::string>{TYPLARK_EXECUTABLE});
        ASSERT_TRUE(waitUntil([&] { return log().find("keystroke tap created") != std::string::npos; }, 30s)) << log();
    }

    std::string log() const { return readFile(root + "/diagnostics/flight.jsonl").value_or(""); }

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

    // The window's width and height; zeros when it cannot be read.
    static std::pair<int, int> size(const std::string& window)
    {
        const auto geometry = run("xdotool getwindowgeometry --shell " + window);
        int width = 0;
        int height = 0;
        std::istringstream lines(geometry.value_or(""));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WIDTH=", 0) == 0) {
                width = std::stoi(line.substr(6));
            } else if (line.rfind("HEIGHT=", 0) == 0) {
                height = std::stoi(line.substr(7));
            }
        }
        return {width, height};
    }

    // Clicks at a point given from the window's bottom-right corner.
    static bool clickFromBottomRight(const std::string& window, int fromRight, int fromBottom)
    {
        const auto [width, height] = size(window);
        return width > 0 && height > 0
            && run("xdotool mousemove --window " + window + " " + std::to_string(width - fromRight) + " "
                   + std::to_string(height - fromBottom) + " click 1")
                   .has_value();
    }

    std::string root;
    std::unique_ptr<ChildProcess> app;
    std::unique_ptr<platform::X11KeyInjector> user;
};

} // namespace

TEST_F(SheetsEndToEnd, FindAndReplaceChangesWhatTheNextExpansionTypes)
{
    launch("find");
    const auto sheet = waitForWindow("Find and Replace", app.get(), 30s);
    ASSERT_TRUE(sheet) << log();
    ASSERT_TRUE(focusWindow(*sheet));
    const int empty = size(*sheet).second;
    // The Find field has the keyboard; Tab goes on to "Replace with".
    type("Typlark");
    press(platform::keysym::tab);
    type("Larkspur");
    // The hit list makes the sheet taller once the search has run.
    ASSERT_TRUE(waitUntil([&] { return size(*sheet).second > empty; }, 15s));
    run("import -window root " TYPLARK_TEST_OUTPUT "/sheets-desktop-find.png");
    // "Replace 1" sits at the sheet's bottom-right corner. A click that came
    // while the sheet was still growing is tried again.
    const std::string replaced = "find and replace: 1 replacement(s) in 1 field(s)";
    ASSERT_TRUE(waitUntil(
        [&] {
            clickFromBottomRight(*sheet, 60, 36);
            return waitUntil([&] { return log().find(replaced) != std::string::npos; }, 2s);
        },
        20s))
        << log();
    press(platform::keysym::escape);

    const std::string title = "typlark-sheets-e2e-" + std::to_string(::getpid());
    const std::string output = scratchDir("sheets-e2e-xterm") + "/xterm.txt";
    ChildProcess xterm({"xterm", "-title", title, "-u8", "-e", TYPLARK_XTERM_TARGET, output});
    const auto window = waitForWindow(title, &xterm);
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusWindow(*window));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s));
    type(";hiq");
    press(platform::keysym::tab);
    std::string last;
    EXPECT_TRUE(waitUntil(
        [&] {
            last = readFile(output).value_or("");
            return last == "Hello from Larkspur";
        },
        15s))
        << last << "\n"
        << log();
}
