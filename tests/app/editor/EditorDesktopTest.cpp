// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark with the sample library on the test desktop, driven like
// a user: the editor opens, "+" makes a group, Ctrl+N a snippet whose label,
// abbreviation and content are typed in; the group file holds it, and typing
// its trigger in an xterm expands it.
//   scripts/test-desktop.sh ctest -R app_editor_desktop
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DesktopHarness.h"
#include "core/ManualScheduler.h"
#include "core/SampleLibrary.h"
#include "core/SnippetStore.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::testing;
using namespace std::chrono_literals;

namespace {

// The screen centre of a control named so, found on the accessibility bus.
std::optional<std::pair<int, int>> whereIs(const std::string& name)
{
    const auto out = run("/usr/bin/python3 -W ignore " TYPLARK_EDITOR_SCRIPTS "/where.py Typlark \"" + name + "\" 2>/dev/null", 20);
    if (!out || out->empty()) {
        return std::nullopt;
    }
    std::istringstream in(*out);
    int x = 0;
    int y = 0;
    if (!(in >> x >> y)) {
        return std::nullopt;
    }
    return std::pair{x, y};
}

std::string focusedName()
{
    const auto out = run("/usr/bin/python3 -W ignore " TYPLARK_EDITOR_SCRIPTS "/where.py Typlark --focused 2>/dev/null", 20);
    if (!out) {
        return {};
    }
    std::string name = *out;
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

bool clickOn(const std::string& name)
{
    std::optional<std::pair<int, int>> at;
    if (!waitUntil([&] { return (at = whereIs(name)).has_value(); }, 20s, 200ms)) {
        return false;
    }
    return run("xdotool mousemove --sync " + std::to_string(at->first) + " " + std::to_string(at->second)
               + " click 1")
        .has_value();
}

// The group files' texts joined.
std::string groupFiles(const std::string& root)
{
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/groups", ec)) {
        if (entry.path().extension() == ".json") {
            all += readFile(entry.path().string()).value_or("") + "\n\x1e";
        }
    }
    return all;
}

// The text of the one group file that holds both texts, empty when none.
std::string fileHolding(const std::string& root, const std::string& a, const std::string& b)
{
    std::istringstream files(groupFiles(root));
    std::string file;
    while (std::getline(files, file, '\x1e')) {
        if (file.find(a) != std::string::npos && file.find(b) != std::string::npos) {
            return file;
        }
    }
    return {};
}

class EditorDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        root = scratchDir("editor-e2e-library");
        {
            core::ManualClock clock;
            core::ManualScheduler scheduler(clock);
            core::SnippetStore store(core::StoreLayout(root), 500ms, scheduler, clock);
            ASSERT_TRUE(store.load());
            core::SampleLibrary samples;
            for (auto& group : samples.groups(std::chrono::time_point_cast<std::chrono::microseconds>(
                     std::chrono::system_clock::now()))) {
                store.add(group);
            }
            store.editSettings([](core::Settings& s) {
                s.hasSeenWelcome = true;
                s.libraryPrefixMigrated = true;
            });
            ASSERT_TRUE(store.flush());
        }
        setenv("TYPLARK_STORE_ROOT", root.c_str(), 1);
        setenv("TYPLARK_OPEN", "editor", 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        app = std::make_unique<ChildProcess>(std::vector<std::string>{TYPLARK_EXECUTABLE});
        unsetenv("TYPLARK_OPEN");
        unsetenv("TYPLARK_STORE_ROOT");
        unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
    }
    void TearDown() override { app.reset(); }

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

    std::string root;
    std::unique_ptr<ChildProcess> app;
    std::unique_ptr<platform::X11KeyInjector> user;
};

TEST_F(EditorDesktop, ASnippetMadeInTheEditorIsSavedAndExpands)
{
    ASSERT_TRUE(waitUntil([&] { return log().find("keystroke tap created (active)") != std::string::npos; }, 30s))
        << log();
    const auto editor = waitForWindow("Typlark", app.get(), 30s);
    ASSERT_TRUE(editor) << log();
    ASSERT_TRUE(focusWindow(*editor));

    // "+" in the sidebar: a group "New Group", shown.
    ASSERT_TRUE(clickOn("New Group"));
    ASSERT_TRUE(waitUntil([&] { return groupFiles(root).find("\"New Group\"") != std::string::npos; }, 10s))
        << log();

    // Ctrl+N: the new snippet's Label field takes the focus.
    ASSERT_TRUE(focusWindow(*editor));
    press('n', platform::bits(platform::Modifier::control));
    ASSERT_TRUE(waitUntil([] { return focusedName() == "Label"; }, 10s, 200ms)) << focusedName();
    type("Greeting");
    press(platform::keysym::tab);
    type("hiq");
    ASSERT_TRUE(clickOn("Content"));
    type("Hello from Typlark");
    const auto typed = std::chrono::steady_clock::now();

    std::string saved;
    ASSERT_TRUE(waitUntil(
        [&] { return !(saved = fileHolding(root, "\"abbreviation\": \"hiq\"", "Hello from Typlark")).empty(); }, 10s,
        50ms))
        << groupFiles(root);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed);
    EXPECT_NE(saved.find("\"New Group\""), std::string::npos);
    EXPECT_NE(saved.find("\"Greeting\""), std::string::npos);
    // The edit waits 0.7 s after the last key before it is written.
    EXPECT_LT(took, 4s) << took.count() << " ms";

    // The matcher knows it at once: ";hiq" and Tab in an xterm.
    const std::string dir = scratchDir("editor-e2e-xterm");
    const std::string output = dir + "/xterm.txt";
    const std::string title = "typlark-editor-e2e-" + std::to_string(::getpid());
    ChildProcess xterm({"xterm", "-title", title, "-u8", "-e", TYPLARK_XTERM_TARGET, output});
    const auto window = waitForWindow(title, &xterm);
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusWindow(*window));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s));
    const auto inserted = [&] {
        std::size_t n = 0;
        const std::string text = log();
        for (auto at = text.find("\"outcome\":\"inserted\""); at != std::string::npos;
             at = text.find("\"outcome\":\"inserted\"", at + 1)) {
            ++n;
        }
        return n;
    };
    const std::size_t before = inserted();
    type(";hiq");
    press(platform::keysym::tab);
    // The terminal's reader takes the line once the expansion is in.
    ASSERT_TRUE(waitUntil([&] { return inserted() > before; }, 10s)) << log();
    press(platform::keysym::returnKey);
    std::string last;
    EXPECT_TRUE(waitUntil(
        [&] {
            last = readFile(output).value_or("");
            return last == "Hello from Typlark";
        },
        10s))
        << last << "\n"
        << log();
}

} // namespace
