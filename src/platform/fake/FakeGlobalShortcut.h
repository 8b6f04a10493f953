// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>

#include "platform/GlobalShortcut.h"

namespace typlark::platform {

// A desktop in memory: keys other applications hold are listed in `taken`;
// press() stands for the user pressing and releasing the registered key.
class FakeGlobalShortcut final : public GlobalShortcut {
public:
    std::vector<ShortcutKey> taken;
    bool keyboardGrabbed = false;
    bool suspended = false;

    std::optional<std::string> setKey(std::optional<ShortcutKey> key) override
    {
        m_key.reset();
        if (key && std::find(taken.begin(), taken.end(), *key) != taken.end())
            return std::string("Another application already uses this shortcut.");
        m_key = key;
        return std::nullopt;
    }
    std::optional<ShortcutKey> key() const override { return m_key; }
    void setSuspended(bool value) override { suspended = value; }
    std::vector<ShortcutKey> heldByOthers(const std::vector<ShortcutKey>& keys) override
    {
        std::vector<ShortcutKey> out;
        for (const auto& k : keys) {
            if (std::find(taken.begin(), taken.end(), k) != taken.end())
                out.push_back(k);
        }
        return out;
    }
    bool keyboardHeldByOther() override { return keyboardGrabbed; }

    // The user pressed the key: fires only while registered and not suspended.
    bool press()
    {
        if (!m_key || suspended || !onReleased)
            return false;
        onReleased();
        return true;
    }

private:
    std::optional<ShortcutKey> m_key;
};

} // namespace typlark::platform
