// SPDX-License-Identifier: GPL-3.0-or-later
// A real IBus on the test desktop: a switch of input method is heard as it
// happens (IBus's GlobalEngineChanged) and composing() follows it; with no
// input method running, nothing composes and nothing waits.
//   scripts/test-desktop.sh ctest -R platform_input_method_integration
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <unistd.h>

#include "DesktopHarness.h"
#include "EventLoopWait.h"
#include "platform/linux/DBusInputMethodState.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

class InputMethodSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        if (::access("/usr/bin/ibus-daemon", X_OK) != 0) {
            GTEST_SKIP() << "IBus is not installed (scripts/deps.sh)";
        }
    }
};

} // namespace

TEST_F(InputMethodSwitch, AnIBusSwitchIsHeardAndNothingComposesWithoutOne)
{
    platform::DBusInputMethodState state;
    int heard = 0;
    const auto subscription = state.changed.subscribe([&] { ++heard; });
    {
        // Nothing running: nothing composes, at once.
        QElapsedTimer asked;
        asked.start();
        EXPECT_FALSE(state.composing());
        EXPECT_LT(asked.elapsed(), 1000);
    }

    ChildProcess daemon({"/usr/bin/ibus-daemon", "--replace", "--panel=disable", "--emoji-extension=disable"});
    ASSERT_TRUE(waitUntil([] { return !platform::DBusInputMethodState::ibusAddress().isEmpty(); }, 20s))
        << "ibus-daemon wrote no address";
    const std::string ready = scratchDir("input-method-switch") + "/engine-ready";
    std::filesystem::create_directories(std::filesystem::path(ready).parent_path());
    std::filesystem::remove(ready);
    ChildProcess engine({"/usr/bin/python3", TYPLARK_SUPPORT_SCRIPTS "/ibus_test_engine.py", ready});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ready); }, 20s)) << "the test engine did not start";

    // The first answer also starts the watch; no engine yet is a plain one.
    ASSERT_TRUE(waitUntil(runningEvents, [&] { return !state.composing(); }));
    heard = 0;

    ASSERT_TRUE(run("ibus engine typlark-test", 20)) << "IBus refused the test engine";
    ASSERT_TRUE(waitUntil(runningEvents, [&] { return heard > 0; })) << "the switch was not heard";
    EXPECT_TRUE(state.composing());

    heard = 0;
    ASSERT_TRUE(run("ibus engine xkb:us::eng", 20));
    ASSERT_TRUE(waitUntil(runningEvents, [&] { return heard > 0; })) << "the switch back was not heard";
    EXPECT_FALSE(state.composing());

    // IBus gone: nothing composes, and asking does not hang.
    engine.stop();
    daemon.stop();
    QElapsedTimer asked;
    asked.start();
    EXPECT_FALSE(state.composing());
    EXPECT_LT(asked.elapsed(), 2000);
}

// IBus started after Typlark (a login where Typlark's autostart entry runs
// first), then restarted: a switch is heard each time without Typlark
// asking IBus anything in between.
TEST_F(InputMethodSwitch, IBusStartedLaterOrRestartedIsFollowed)
{
    platform::DBusInputMethodState state;
    EXPECT_FALSE(state.composing()); // IBus not running yet
    int heard = 0;
    const auto subscription = state.changed.subscribe([&] { ++heard; });
    const std::string ready = scratchDir("input-method-later") + "/engine-ready";
    std::filesystem::create_directories(std::filesystem::path(ready).parent_path());

    for (const char* round : {"started later", "restarted"}) {
        SCOPED_TRACE(round);
        ChildProcess daemon({"/usr/bin/ibus-daemon", "--replace", "--panel=disable", "--emoji-extension=disable"});
        ASSERT_TRUE(waitUntil([] { return !platform::DBusInputMethodState::ibusAddress().isEmpty(); }, 20s))
            << "ibus-daemon wrote no address";
        // Its arrival is heard, and the watch is on its bus now.
        ASSERT_TRUE(waitUntil(runningEvents, [&] { return heard > 0; })) << "IBus's start was not heard";
        std::filesystem::remove(ready);
        ChildProcess engine({"/usr/bin/python3", TYPLARK_SUPPORT_SCRIPTS "/ibus_test_engine.py", ready});
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ready); }, 20s)) << "the test engine did not start";

        heard = 0;
        ASSERT_TRUE(run("ibus engine typlark-test", 20)) << "IBus refused the test engine";
        ASSERT_TRUE(waitUntil(runningEvents, [&] { return heard > 0; })) << "the switch was not heard";
        EXPECT_TRUE(state.composing());

        engine.stop();
        daemon.stop();
        ASSERT_TRUE(waitUntil([] { return platform::DBusInputMethodState::ibusAddress().isEmpty(); }, 20s));
        heard = 0;
    }
}
