// SPDX-License-Identifier: GPL-3.0-or-later
// The frontmost application of a real window on the test desktop.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DesktopHarness.h"
#include "platform/linux/X11ActiveApp.h"

using namespace typlark;
using namespace typlark::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ActiveAppTest, FocusedWindowGivesItsApplication)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    const auto dir = scratchDir("active-app");
    const std::string title = "typlark-active-" + std::to_string(::getpid());
    const std::string output = dir + "/field.txt";
    ChildProcess target({TYPLARK_QT_TARGET, title, output});
    const auto window = waitForWindow(title, &target);
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusWindow(*window));

    const auto applications = fs::path(dir) / "applications";
    fs::create_directories(applications);
    auto active = platform::X11ActiveApp::open(nullptr, platform::DesktopEntries({applications}));
    ASSERT_TRUE(active);

    auto app = active->frontmost();
    ASSERT_TRUE(app);
    // No desktop entry: the lower-cased WM_CLASS class.
    EXPECT_EQ(app->id, "typlark_qt_target");
    EXPECT_EQ(app->title, title);
    EXPECT_EQ(fs::path(app->executable).filename(), fs::path(TYPLARK_QT_TARGET).filename());
    EXPECT_GT(app->pid, 0);

    std::ofstream(applications / "org.example.Target.desktop")
        << "[Desktop Entry]\nName=Target\nStartupWMClass=" << app->wmClass << "\n";
    app = active->frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->id, "org.example.Target");
}
