// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux permission answers on the test desktop: Xvfb offers RECORD and
// XTEST, and granting Accessibility switches org.a11y.Status IsEnabled on.
#include <gtest/gtest.h>

#include "platform/linux/PermissionProbes.h"
#include "platform/linux/atspi/AccessibilitySwitch.h"

using typlark::platform::LinuxPermissionProbe;

// Needs an X display such as the test desktop described above: the probe reports no blocking
// reason and grants everything. requestAccessibility runs before the switch check, which expects
// it to be on.
TEST(LinuxPermissionProbe, AnswersOnAnXDisplay)
{
    LinuxPermissionProbe probe;
    EXPECT_EQ(probe.blockedReason(), "");
    EXPECT_TRUE(probe.canCreateListenTap());
    EXPECT_TRUE(probe.listenPreflight());
    EXPECT_TRUE(probe.postPreflight());
    EXPECT_TRUE(probe.requestAccessibility());
    EXPECT_TRUE(probe.accessibilityTrusted());
    EXPECT_TRUE(typlark::platform::atspi::accessibilityEnabledForApplications());
}

// The checks are EXPECTs, which do not return early, so the environment is restored after the
// inner scope even when one fails.
TEST(LinuxPermissionProbe, WithoutADisplayNothingIsGrantedAndTheReasonIsSaid)
{
    // getenv may return null; an empty string stands for "was unset", in which case DISPLAY stays
    // unset afterwards.
    const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    {
        LinuxPermissionProbe probe;
        EXPECT_FALSE(probe.listenPreflight());
        EXPECT_FALSE(probe.postPreflight());
        EXPECT_FALSE(probe.accessibilityTrusted());
        EXPECT_NE(probe.blockedReason().find("Wayland session"), std::string::npos);
    }
    unsetenv("WAYLAND_DISPLAY");
    if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
    }
}
