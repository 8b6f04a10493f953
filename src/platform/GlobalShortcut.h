// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace typlark::platform {

// One key with modifiers, as the desktop names it.
struct ShortcutKey {
    enum Modifier : unsigned { ctrl = 1, alt = 2, shift = 4, super = 8 };
    std::uint32_t keysym = 0; // X keysym
    unsigned modifiers = 0; // Modifier bits

    bool operator==(const ShortcutKey&) const = default;
};

// A shortcut for the whole desktop: while registered, pressing and releasing
// the key anywhere calls onReleased (on the thread that owns the object).
class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;

    // Registers the key, replacing the previous one (none registers
    // nothing). Fails with a sentence, e.g. when another application holds
    // the key; the previous registration is gone either way.
    virtual std::optional<std::string> setKey(std::optional<ShortcutKey> key) = 0;
    virtual std::optional<ShortcutKey> key() const = 0;
    // Lets go of the key while the user records a new one (the desktop
    // would never deliver it to the recorder otherwise) and takes it back.
    virtual void setSuspended(bool suspended) = 0;
    // Which of these keys another application holds right now. Our own
    // registration never counts. May be called from any thread.
    virtual std::vector<ShortcutKey> heldByOthers(const std::vector<ShortcutKey>& keys) = 0;
    // Whether another application holds the whole keyboard (a password
    // prompt does): typing then is not for us to watch.
    virtual bool keyboardHeldByOther() = 0;

    std::function<void()> onReleased;
};

} // namespace typlark::platform
