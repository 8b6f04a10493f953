// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ShortcutClaim.h"

// Readers of the Linux desktops' own shortcut settings. Each takes the text
// of its source and gives the claims it finds; keys no stored key code
// stands for (media keys, Print) are left out, since the Search Snippets
// shortcut can never be one of them.
namespace typlark::shortcuts::desktop {

// GNOME's keybindings in the form `gsettings list-recursively` prints, one
// "<schema> <key> <value>" per line; relocatable custom keybindings as
// "<schema>:<path> <key> <value>".
std::vector<ShortcutClaim> gnomeClaims(std::string_view dump);

// KDE Plasma's ~/.config/kglobalshortcutsrc.
std::vector<ShortcutClaim> kdeClaims(std::string_view text);

// Xfce's xfce4-keyboard-shortcuts.xml (an xfconf channel).
std::vector<ShortcutClaim> xfceClaims(std::string_view xml);

} // namespace typlark::shortcuts::desktop
