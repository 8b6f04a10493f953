// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/GlobalShortcut.h"
#include "platform/KeySyms.h"
#include "platform/linux/X11KeyMasks.h"

using namespace typlark::platform;

TEST(KeySyms, TranslatesKeyCodesAndModifiersForTheGrab)
{
    // Each pair is checked in both directions, so for these codes keysymFor and keyCodeFor must be
    // inverses of each other.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {49, XK_space},     {14, XK_e},        {0, XK_a},      {41, XK_semicolon}, {36, XK_Return},
        {51, XK_BackSpace}, {117, XK_Delete},  {122, XK_F1},   {111, XK_F12},      {126, XK_Up},
        {82, XK_KP_0},      {76, XK_KP_Enter}, {50, XK_grave}, {116, XK_Prior},    {114, XK_Insert},
    };
    for (const auto& [code, keysym] : cases) {
        EXPECT_EQ(keysym::keysymFor(code), keysym) << code;
        EXPECT_EQ(keysym::keyCodeFor(keysym), code) << code;
    }
    // The capital keysym maps to the same code as its small letter, 14, though keysymFor(14) gives
    // back the small one.
    EXPECT_EQ(keysym::keyCodeFor(XK_E), 14u);
    // A code with no keysym and a keysym with no code both give an empty result rather than a
    // default.
    EXPECT_FALSE(keysym::keysymFor(10));
    EXPECT_FALSE(keysym::keyCodeFor(XK_Print));

    // Shortcut flags combine with bitwise or, and each maps onto its own X mask bit.
    EXPECT_EQ(xModifiers(ShortcutKey::ctrl | ShortcutKey::shift), unsigned(ControlMask | ShiftMask));
    EXPECT_EQ(xModifiers(ShortcutKey::super | ShortcutKey::alt), unsigned(Mod4Mask | Mod1Mask));
    // Lock and pointer bits in an event state are not modifiers of a shortcut.
    EXPECT_EQ(fromXModifiers(ControlMask | ShiftMask | LockMask | Mod2Mask | Button1Mask),
              unsigned(ShortcutKey::ctrl | ShortcutKey::shift));
}
