// SPDX-License-Identifier: GPL-3.0-or-later
// Errors on our own X connections never end the process, also those the
// server sends while a connection closes (Xlib's own handler would exit,
// running the process's destructors under its other threads).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/linux/XErrors.h"

using namespace typlark;

namespace {

// No client's window: any request on it is answered with BadWindow.
constexpr Window kNoWindow = 0x1;

void skipWithoutDisplay()
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
}

TEST(XErrors, AnErrorStillOnItsWayWhenTheDisplayClosesIsIgnored)
{
    skipWithoutDisplay();
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(nullptr);
            platform::ignoreErrorsOn(display);
            // Not waited for: its error arrives while the display closes.
            XMapWindow(display, kNoWindow);
            platform::closeDisplay(display);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(XErrors, ADisplayOpenedAgainAtTheSameAddressStaysShielded)
{
    skipWithoutDisplay();
    EXPECT_EXIT(
        {
            // Two owners of one address (a display closed on one thread
            // and opened again on another before the first forgot it): the
            // first one forgetting leaves the second shielded.
            Display* display = XOpenDisplay(nullptr);
            platform::ignoreErrorsOn(display);
            platform::ignoreErrorsOn(display);
            platform::forgetDisplay(display);
            XMapWindow(display, kNoWindow);
            XSync(display, False);
            platform::closeDisplay(display);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
