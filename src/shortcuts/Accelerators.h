// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "KeyCombo.h"

// The desktops' written forms of a key combination. The key names go
// through the platform's keysym table (platform/KeySyms.h).
namespace typlark::shortcuts::accelerators {

// A desktop accelerator as GTK writes it ("<Primary><Shift>space",
// "<Super>e", "<Control><Alt>Delete"), none when empty, "disabled" or the
// key has no key code.
std::optional<KeyCombo> fromGtkAccelerator(std::string_view text);
// A key sequence as Qt and KDE write it ("Ctrl+Alt+T", "Meta+Space",
// "Ctrl+;"), none when empty or "none".
std::optional<KeyCombo> fromQtSequence(std::string_view text);
// A key by its name (an X keysym name, a Qt key name or the character
// itself, platform::keysym::keysymNamed) with these modifier bits; none for
// keys no key code stands for.
std::optional<KeyCombo> comboNamed(std::uint32_t modifiers, std::string_view keyName);

} // namespace typlark::shortcuts::accelerators
