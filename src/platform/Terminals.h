// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace typlark::platform {

// How a terminal emulator pastes, for the keys that insert text into it.
enum class TerminalPaste {
    // Ctrl+Shift+V pastes the clipboard.
    clipboard,
    // Only the primary selection pastes (Shift+Insert, middle click); no key
    // pastes the clipboard (xterm and the rxvt family).
    primaryOnly,
};

// The terminal emulator an application id or a WM_CLASS half names, matched
// without regard to case ("org.gnome.Terminal", "kitty", "URxvt"); none for
// anything else. The one list: the keyboard's engines and the desktop layer
// both ask it, so a terminal known to one is known to the other.
std::optional<TerminalPaste> knownTerminal(std::string_view name);

} // namespace typlark::platform
