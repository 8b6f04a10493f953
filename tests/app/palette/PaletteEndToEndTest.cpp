// SPDX-License-Identifier: GPL-3.0-or-later
// The palette and the Search Snippets shortcut with the real typlark on the
// test desktop, driven like a user: the shortcut over a GTK entry opens the
// palette and "sig" and Return put the snippet into the entry; a shortcut
// another client holds is moved off before first use.
//   scripts/test-desktop.sh ctest -R app_palette_end_to_end
#include "core/SnippetStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DesktopHarness.h"
#include "core/ManualScheduler.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::testing;
using namespace std::chrono_literals;

namespace {

const std::string kSignature = "Best regards, Ada";

void makeLibrary(const std::string& root)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    core::SnippetStore store(core::StoreLayout(root), 500ms, scheduler, clock);
    EXPECT_TRUE(store.load());
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = "Mine";
    core::Snippet sig;
    sig.id = core::Uuid::random();
    sig.label = "Signature";
    sig.abbreviation = "sig";
    sig.content = kSignature;
    group.snippets = {sig};
    store.add(group);
    store.editSettings([](core::Settings& s) {
        s.libraryPrefixMigrated = true;
        s.suggestions.enabled = true;
    });
    EXPECT_TRUE(store.flush());
}

// typlark with a library and settings of its own.
struct App {
    explicit App(const std::string& name)
        : root(scratchDir(name + "-library"))
        , config(scratchDir(name + "-config"))
    {
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(config);
        makeLibrary(root);
        setenv("TYPLARK_STORE_ROOT", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        process = std::make_unique<ChildProcess>(std::vector<std::string>{TYPLARK_EXECUTABLE});
        ready = waitUntil([this] { return has("keystroke tap created") && has("shortcut scan: "); }, 30s);
        unsetenv("TYPLARK_STORE_ROOT");
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string log() const { return readFile(root + "/diagnostics/flight.jsonl").value_or(""); }
    bool has(const std::string& text) const { return log().find(text) != std::string::npos; }

    std::string root;
    std::string config;
    std::unique_ptr<ChildProcess> process;
    bool ready = false;
};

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
        focused = window && focusWindow(*window)
            && waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s);
    }
    std::string text() const { return readFile(output).value_or(""); }
    bool waitForText(const std::string& expected) const
    {
        return waitUntil([&] { return text() == expected; }, 10s);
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

class PaletteEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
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
    void searchShortcut()
    {
        press(platform::keysym::space,
              platform::bits(platform::Modifier::control) | platform::bits(platform::Modifier::shift));
    }
    std::unique_ptr<platform::X11KeyInjector> user;
};

} // namespace

TEST_F(PaletteEndToEnd, TheShortcutOpensThePaletteAndAPickLandsInTheEntry)
{
    App app("palette-e2e");
    ASSERT_TRUE(app.ready) << app.log();
    Entry entry("gtk");
    ASSERT_TRUE(entry.focused);

    // The shortcut over the entry opens the palette; "sig" and Return put the
    // snippet into the entry.
    searchShortcut();
    ASSERT_TRUE(waitUntil(paletteFocused, 10s)) << app.log();
    type("sig");
    press(platform::keysym::returnKey);
    EXPECT_TRUE(entry.waitForText(kSignature)) << entry.text() << "\n" << app.log();
    EXPECT_TRUE(waitUntil([] { return !paletteVisible(); }, 5s));
}

TEST_F(PaletteEndToEnd, AShortcutAnotherClientHoldsIsMovedOffBeforeFirstUse)
{
    const std::string flag = scratchDir("palette-e2e-grabber") + "/held";
    std::filesystem::create_directories(std::filesystem::path(flag).parent_path());
    std::filesystem::remove(flag);
    ChildProcess grabber({TYPLARK_KEY_GRABBER, flag});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(flag); }, 10s));

    App app("palette-e2e-conflict");
    ASSERT_TRUE(app.ready) << app.log();
    ASSERT_TRUE(waitUntil([&] { return app.has("search shortcut moved from"); }, 20s)) << app.log();
    const std::string log = app.log();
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
