// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "KeyCombo.h"

// The translation between stored key codes and X11: keysyms for the keys,
// modifier masks for the modifier bits. Header-only X constants; nothing here
// talks to a display.
namespace typlark::shortcuts::keysyms {

// The keysym a key code stands for on a US layout (lower-case for letters),
// none for keys without a translation.
std::optional<std::uint32_t> keysymFor(std::uint32_t keyCode);
// The key code of a keysym; upper- and lower-case letters give the same key.
std::optional<std::uint32_t> keyCodeFor(std::uint32_t keysym);

// X modifier masks: Ctrl is ControlMask, Alt Mod1Mask, Shift ShiftMask,
// Super Mod4Mask.
unsigned xModifiers(std::uint32_t modifierBits);
// The modifier bits of an X event state; lock and pointer bits are ignored.
std::uint32_t fromXModifiers(unsigned state);

// A keysym by its X name ("space", "Return", "semicolon", "F5", "a") or a
// Qt key name ("Space", "Esc", "PgUp", ";"); case is ignored for letters and
// the names. None for keys no key code stands for.
std::optional<std::uint32_t> keysymNamed(std::string_view name);

// A desktop accelerator as GTK writes it ("<Primary><Shift>space",
// "<Super>e", "<Control><Alt>Delete"), none when empty, "disabled" or the
// key has no key code.
std::optional<KeyCombo> fromGtkAccelerator(std::string_view text);
// A key sequence as Qt and KDE write it ("Ctrl+Alt+T", "Meta+Space",
// "Ctrl+;"), none when empty or "none".
std::optional<KeyCombo> fromQtSequence(std::string_view text);

} // namespace typlark::shortcuts::keysyms
