// SPDX-License-Identifier: GPL-3.0-or-later
// Another text expander beside the real typlark on the test desktop (a
// stand-in whose process is named espanso): the tray menu's "Stop It
// Launching at Login" opens the autostart folder the desktop's
// XDG_CONFIG_HOME names, and a settings page drawn right after the
// competitor ended shows no banner for it.
//   scripts/test-desktop.sh ctest -R app_competitor_end_to_end

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "core/SnippetStore.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

// Asks typlark over the accessibility bus (tests/support/press.py).
bool atspi(const std::string& arguments)
{
    return run("/usr/bin/python3 " TYPLARK_SUPPORT_SCRIPTS "/press.py Typlark " + arguments, 30).has_value();
}

// The settings window's id while it is on the screen, else empty.
std::string settingsShowing()
{
    const auto out = trimmed(run("xdotool search --onlyvisible --name '^Typlark Settings$'").value_or(""));
    return out.substr(0, out.find('\n'));
}

class CompetitorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        app = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "competitor-e2e", RunningTyplark::Library::dataHome);
        const std::string bin = app->home() + "/bin";
        std::filesystem::create_directories(bin);
        // The stand-in: any program whose process is named espanso.
        standIn = bin + "/espanso";
        std::filesystem::copy_file("/bin/sleep", standIn, std::filesystem::copy_options::overwrite_existing);
        // The desktop's opener, which notes what it was asked to open.
        opened = bin + "/opened.txt";
        {
            std::ofstream opener(bin + "/xdg-open");
            opener << "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" << opened << "'\n";
        }
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        ASSERT_TRUE(TestLibrary().inUse().write(app->root()));
        // The competitor's login entry, where this desktop keeps them.
        std::filesystem::create_directories(app->configHome() + "/autostart");
        std::ofstream(app->configHome() + "/autostart/espanso.desktop") << "[Desktop Entry]\nType=Application\n";

        competitor = std::make_unique<ChildProcess>(std::vector<std::string>{standIn, "600"});
        const char* path = std::getenv("PATH");
        app->setEnv("PATH", bin + ":" + (path ? path : ""));
        TyplarkStart how;
        how.accessible = true;
        ASSERT_TRUE(app->start(how)) << app->log();
        ASSERT_TRUE(waitUntil([&] { return app->has("Espanso is running beside Typlark"); }, 30s)) << app->log();
    }
    void TearDown() override
    {
        competitor.reset();
        app.reset();
    }

    std::unique_ptr<RunningTyplark> app;
    std::unique_ptr<ChildProcess> competitor;
    std::string standIn;
    std::string opened;
};

} // namespace

TEST_F(CompetitorEndToEnd, StopItLaunchingAtLoginOpensTheAutostartFolderOfXdgConfigHome)
{
    ASSERT_TRUE(app->open("menu"));
    ASSERT_TRUE(waitUntil([] { return atspi(quoted("Stop It Launching at Login")); }, 30s, 200ms))
        << "the tray menu's remedy could not be pressed";
    std::string asked;
    ASSERT_TRUE(waitUntil(
        [&] {
            asked = trimmed(readFile(opened).value_or(""));
            return !asked.empty();
        },
        20s))
        << "nothing was opened:\n"
        << app->log();
    EXPECT_EQ(asked, "file://" + app->configHome() + "/autostart");
}

// The settings window closed with the banner showing; the competitor ends;
// the window opened again at once draws its page without the banner, before
// the watcher's next look (every 2 s) would have found it gone. Three
// rounds: a look of the watcher's own may fall between the end and the
// drawing.
TEST_F(CompetitorEndToEnd, APageDrawnRightAfterTheCompetitorEndedShowsNoBanner)
{
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(app->open("settings"));
        std::string window;
        ASSERT_TRUE(waitUntil([&] { return !(window = settingsShowing()).empty(); }, 30s)) << app->log();
        ASSERT_TRUE(waitUntil([] { return atspi("--within \"Typlark Settings\" --has \"Quit Espanso\""); }, 30s, 200ms))
            << "no banner while it runs:\n"
            << app->log();
        if (round == 1) {
            run("import -window " + window + " " TYPLARK_TEST_OUTPUT "/competitor-banner.png", 20);
        }
        focusWindow(window);
        run("xdotool key --clearmodifiers ctrl+w");
        ASSERT_TRUE(waitUntil([] { return settingsShowing().empty(); }, 20s));

        const std::size_t quits = app->count("Espanso quit");
        const std::size_t shown = app->count("settings window shown");
        competitor.reset();
        ASSERT_TRUE(app->open("settings"));
        ASSERT_TRUE(waitUntil([&] { return app->count("settings window shown") > shown; }, 30s)) << app->log();
        // What the log held when the window was shown: the competitor's end
        // was noticed before, as the page was drawn.
        std::string log = app->log();
        std::size_t at = 0;
        for (std::size_t n = 0; n <= shown; ++n) {
            at = log.find("settings window shown", n == 0 ? 0 : at + 1);
        }
        log.resize(at);
        std::size_t quitsThen = 0;
        for (auto q = log.find("Espanso quit"); q != std::string::npos; q = log.find("Espanso quit", q + 1)) {
            ++quitsThen;
        }
        EXPECT_GT(quitsThen, quits) << "the page was drawn before the competitor's end was noticed:\n" << app->log();
        ASSERT_TRUE(waitUntil([&] { return !(window = settingsShowing()).empty(); }, 30s));
        EXPECT_FALSE(atspi("--within \"Typlark Settings\" --has \"Quit Espanso\""));
        if (round == 1) {
            run("import -window " + window + " " TYPLARK_TEST_OUTPUT "/competitor-banner-gone.png", 20);
        }
        focusWindow(window);
        run("xdotool key --clearmodifiers ctrl+w");
        ASSERT_TRUE(waitUntil([] { return settingsShowing().empty(); }, 20s));

        competitor = std::make_unique<ChildProcess>(std::vector<std::string>{standIn, "600"});
        ASSERT_TRUE(waitUntil([&] { return app->count("Espanso is running beside Typlark") > quits + 1; }, 30s))
            << app->log();
    }
}
