// SPDX-License-Identifier: GPL-3.0-or-later
// A returning user's start on a fresh desktop login, where the session's
// accessibility switch answers only after Typlark has first asked: the
// real typlark on a session bus of the test's own, with a stand-in
// accessibility switch (tests/support/fake_accessibility_status.py) that
// hands out the desktop's real accessibility bus.
//   scripts/test-desktop.sh ctest -R app_returning_user_end_to_end

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

// The address of the desktop's accessibility bus, as its launcher hands it
// out; empty when it does not answer.
std::string desktopAccessibilityBus()
{
    const auto out = run("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method "
                         "org.a11y.Bus.GetAddress");
    if (!out) {
        return {};
    }
    // ('unix:path=…',)
    const auto open = out->find('\'');
    const auto close = out->rfind('\'');
    return open == std::string::npos || close <= open ? std::string() : out->substr(open + 1, close - open - 1);
}

bool permissionWindowShowing()
{
    return !trimmed(run("xdotool search --onlyvisible --name '^Typlark Permissions$'").value_or("")).empty();
}

class ReturningUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        accessibilityBus = desktopAccessibilityBus();
        ASSERT_FALSE(accessibilityBus.empty()) << "the desktop's accessibility bus does not answer";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        bus = std::make_unique<PrivateSessionBus>("returning-user-bus-" + name);
        ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start";
        app = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "returning-user-" + name);
        app->setEnv("DBUS_SESSION_BUS_ADDRESS", bus->address());
        ASSERT_TRUE(TestLibrary().inUse().write(app->root()));
    }
    void TearDown() override
    {
        app.reset();
        bus.reset();
    }

    // Starts typlark and waits until it has read Accessibility: not granted,
    // as nothing answers for it yet.
    void startBeforeTheSwitch()
    {
        TyplarkStart how;
        how.readyWhen = {"Accessibility: not-granted"};
        ASSERT_TRUE(app->start(how)) << app->log();
    }
    // Waits until typlark has decided about the permission window.
    void decided()
    {
        ASSERT_TRUE(waitUntil([&] { return app->has(granted) || app->has(shown); }, 30s))
            << "no decision about the permission window:\n"
            << app->log();
    }

    const std::string granted = "permissions granted once settled: no permission window";
    const std::string shown = "permission window shown";
    std::string accessibilityBus;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<RunningTyplark> app;
};

} // namespace

// The accessibility launcher comes up just after typlark first asked (its
// switch kept on from the last session): no permission window.
TEST_F(ReturningUser, NoPermissionWindowWhenTheSwitchAnswersJustAfterTheStart)
{
    const std::string folder = scratchDir("returning-user-switch");
    ChildProcess accessibility({"/usr/bin/python3", TYPLARK_SUPPORT_SCRIPTS "/fake_accessibility_status.py",
                                accessibilityBus, folder + "/ready"},
                               {{"DBUS_SESSION_BUS_ADDRESS", bus->address()}});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(folder + "/ready.loaded"); }, 30s));
    startBeforeTheSwitch();
    accessibility.send("up");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(folder + "/ready"); }, 30s))
        << "the accessibility switch did not come up";
    decided();
    EXPECT_TRUE(app->has(granted)) << app->log();
    EXPECT_FALSE(app->has(shown)) << app->log();
    EXPECT_FALSE(permissionWindowShowing());
}

// No accessibility launcher answers at all: the window shows once the wait
// is over.
TEST_F(ReturningUser, ThePermissionWindowShowsWhenNothingAnswers)
{
    startBeforeTheSwitch();
    decided();
    EXPECT_TRUE(app->has(shown)) << app->log();
    EXPECT_TRUE(waitUntil(permissionWindowShowing, 30s)) << "the permission window never showed";
}
