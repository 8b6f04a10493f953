// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The desktop's keysyms (ShortcutKey::keysym) of the stored key codes:
// the virtual key codes of the US ANSI layout (shortcuts::KeyCombo). Plain
// data; nothing here talks to a display.
namespace typlark::platform::keysym {

// The keysym a key code stands for on a US layout (lower-case for letters),
// none for keys without a translation.
std::optional<std::uint32_t> keysymFor(std::uint32_t keyCode);
// The key code of a keysym; upper- and lower-case letters give the same key.
std::optional<std::uint32_t> keyCodeFor(std::uint32_t keysym);

// A keysym by its X name ("space", "Return", "semicolon", "F5", "a") or a
// Qt key name ("Space", "Esc", "PgUp", ";"); case is ignored for letters and
// the names. None for keys no key code stands for.
std::optional<std::uint32_t> keysymNamed(std::string_view name);

} // namespace typlark::platform::keysym
