// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace typlark::platform {

// X modifier masks of ShortcutKey's modifier bits: Ctrl is ControlMask, Alt
// Mod1Mask, Shift ShiftMask, Super Mod4Mask.
unsigned xModifiers(unsigned shortcutModifiers);
// The ShortcutKey modifier bits of an X event state; lock and pointer bits
// are ignored.
unsigned fromXModifiers(unsigned state);

} // namespace typlark::platform
