// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace typlark::platform {

// The user's modifiers between the key injector and the keyboard listener's
// hold. The injector lets go of a modifier the user holds before it types
// (Shift would change its keys). While the hold runs, the user's release of
// that modifier may already wait in the hold, behind keys typed with it: the
// hold, not the injector, presses it again, in order with what it gives
// back. Two of them doing it raced: one let go of Shift, the other found it
// up and did not press it again, and "Z" typed after Tab came out "z".
class ModifierHandOver {
public:
    // The listener holds the user's keyboards, or no longer.
    void setHeld(bool held)
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
        if (!held) {
            m_lifted.clear();
        }
    }

    // The injector let go of these: true when the hold takes them over,
    // false when no hold runs and the injector presses them again itself.
    bool handOver(const std::vector<unsigned>& keycodes)
    {
        std::lock_guard lock(m_mutex);
        if (!m_held) {
            return false;
        }
        for (const auto keycode : keycodes) {
            if (std::find(m_lifted.begin(), m_lifted.end(), keycode) == m_lifted.end()) {
                m_lifted.push_back(keycode);
            }
        }
        return true;
    }

    // What the hold has to press again, taken once.
    std::vector<unsigned> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lifted, {});
    }

private:
    std::mutex m_mutex;
    bool m_held = false;
    std::vector<unsigned> m_lifted;
};

} // namespace typlark::platform
