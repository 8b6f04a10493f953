// SPDX-License-Identifier: GPL-3.0-or-later
// The Search Snippets shortcut with the real typlark on the test desktop: a
// shortcut another client holds is moved off before first use.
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
