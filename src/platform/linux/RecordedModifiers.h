// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace typlark::platform {

// The modifiers the server applies to a key, for a key as RECORD reports it.
// A key typed while the keyboard is frozen (a held key waits for its answer,
// or the hold lets go) is reported as the server queues it, with the
// modifiers of the moment the keyboard froze: the Ctrl of a Ctrl+Z typed
// then is missing from the z, which the server later applies with Ctrl.
// Keys that hold a modifier while down are followed here, in the order
// reported, and give the modifiers they hold; the reported state stands for
// modifiers no such key has been seen for, and for locks.
class RecordedModifiers {
public:
    // Per keycode, the modifier mask its key holds while down (0: none).
    using Masks = std::array<std::uint8_t, 256>;

    void setMasks(const Masks& masks);
    // `state` as reported with a key press, corrected by the modifier keys
    // seen before it. Call before reporting that press itself.
    unsigned stateFor(unsigned state) const;
    void pressed(unsigned keycode);
    void released(unsigned keycode);

private:
    std::uint8_t fromKeysDown() const;

    Masks m_masks{};
    std::bitset<256> m_down;
    // Modifiers a key has been seen going down or up for: ours to say.
    std::uint8_t m_known = 0;
    // Modifiers whose key went down and up with no other key between: with
    // sticky keys the server latches them for the next key.
    std::uint8_t m_tapped = 0;
    // Modifiers whose key is down and no other key has gone down since.
    std::uint8_t m_alone = 0;
};

} // namespace typlark::platform
