// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11KeyMasks.h"

#include <X11/X.h>

#include "platform/GlobalShortcut.h"

namespace typlark::platform {

unsigned xModifiers(unsigned shortcutModifiers)
{
    unsigned mask = 0;
    if (shortcutModifiers & ShortcutKey::ctrl)
        mask |= ControlMask;
    if (shortcutModifiers & ShortcutKey::alt)
        mask |= Mod1Mask;
    if (shortcutModifiers & ShortcutKey::shift)
        mask |= ShiftMask;
    if (shortcutModifiers & ShortcutKey::super)
        mask |= Mod4Mask;
    return mask;
}

unsigned fromXModifiers(unsigned state)
{
    unsigned bits = 0;
    if (state & ControlMask)
        bits |= ShortcutKey::ctrl;
    if (state & Mod1Mask)
        bits |= ShortcutKey::alt;
    if (state & ShiftMask)
        bits |= ShortcutKey::shift;
    if (state & Mod4Mask)
        bits |= ShortcutKey::super;
    return bits;
}

} // namespace typlark::platform
