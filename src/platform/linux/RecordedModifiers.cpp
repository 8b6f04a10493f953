// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/RecordedModifiers.h"

namespace typlark::platform {

void RecordedModifiers::setMasks(const Masks& masks)
{
    m_masks = masks;
    // A new keymap may give a key down now another modifier.
    m_down.reset();
    m_known = 0;
    m_tapped = 0;
    m_alone = 0;
}

std::uint8_t RecordedModifiers::fromKeysDown() const
{
    std::uint8_t held = 0;
    for (unsigned keycode = 0; keycode < m_masks.size(); ++keycode) {
        if (m_down.test(keycode)) {
            held |= m_masks[keycode];
        }
    }
    return held;
}

unsigned RecordedModifiers::stateFor(unsigned state) const
{
    const auto held = fromKeysDown();
    const unsigned ours = m_known & ~m_tapped;
    return (state & ~ours) | held;
}

void RecordedModifiers::pressed(unsigned keycode)
{
    if (keycode >= m_masks.size()) {
        return;
    }
    const auto mask = m_masks[keycode];
    if (mask == 0) {
        // Another key: a latch is spent on it, and a modifier down now
        // holds it (a chord), not a tap.
        m_tapped = 0;
        m_alone = 0;
        return;
    }
    m_down.set(keycode);
    m_known |= mask;
    m_alone |= mask;
    m_tapped &= static_cast<std::uint8_t>(~mask);
}

void RecordedModifiers::released(unsigned keycode)
{
    if (keycode >= m_masks.size() || m_masks[keycode] == 0) {
        return;
    }
    // Down since before we listened, it is up now all the same.
    const auto mask = m_masks[keycode];
    m_known |= mask;
    m_down.reset(keycode);
    m_tapped |= static_cast<std::uint8_t>(m_alone & mask);
    m_alone &= static_cast<std::uint8_t>(~mask);
}

} // namespace typlark::platform
