// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace typlark::platform {

// The desktop's own keybinding settings, for the shortcut scanner. Any
// thread.
class KeybindingSettings {
public:
    virtual ~KeybindingSettings() = default;
    // GNOME's keybindings in the form `gsettings list-recursively` prints,
    // one "<schema> <key> <value>" per line; relocatable custom keybindings
    // as "<schema>:<path> <key> <value>". Empty when the schemas GNOME's
    // keybindings live in are not installed.
    virtual std::string gnomeDump() = 0;
};

} // namespace typlark::platform
