// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/KeyInjector.h"

namespace typlark::platform {

// Which characters the keycodes the layout leaves empty carry for typing,
// and whether a press that used a key's mapping may still be unread.
//
// A client reads a key event with the keymap it holds when it reads it, so
// a key is given a new character only once every press of it is known to
// have been read (`markRead`). A letter takes a key with both its cases (the
// server then gives the key the alphabetic type, whose level Caps Lock turns
// around); other characters go two to a key, the second with Shift. Filling
// a key's empty second level changes nothing a press of its first reads.
// No X here: the injector sends what `place` decides.
class SpareKeys {
public:
    // Where a character is typed from.
    struct Place {
        unsigned keycode = 0;
        bool shift = false;
        bool operator==(const Place&) const = default;
    };
    // A key's new mapping: its first and second level (0: nothing), and
    // whether they are a letter's two cases.
    struct Mapping {
        unsigned keycode = 0;
        std::array<KeySym, 2> levels{};
        bool letter = false;
        bool operator==(const Mapping&) const = default;
    };

    // These keycodes, carrying nothing; what was known before is dropped.
    void reset(std::vector<unsigned> keycodes);
    // Keycodes carrying a character of ours, with what they carry.
    std::vector<Mapping> mapped() const;
    // Drops a key whose mapping on the server is not ours any more (a new
    // layout was loaded); it is no longer spare.
    void forget(unsigned keycode);
    // Takes keycodes that have become empty on the layout.
    void add(unsigned keycode);
    bool holds(unsigned keycode) const;
    std::size_t size() const { return m_keys.size(); }

    // Where `sym` is typed from now, with Caps Lock locked or not.
    std::optional<Place> find(KeySym sym, bool capsLocked) const;
    // Makes `sym` typeable, changing no key in `pinned` (keys the text in
    // hand uses already) and no key whose presses may be unread. The key's
    // new mapping, or none when no key can take it yet.
    std::optional<Mapping> place(KeySym sym, const std::set<unsigned>& pinned);

    // A press of `keycode`, numbered `use` (rising).
    void used(unsigned keycode, std::uint64_t use);
    // Every press numbered `use` or lower has been read.
    void markRead(std::uint64_t use);
    // Some press of a key carrying a character may not have been read yet.
    bool unread() const;
    // Every mapping is given back: all keys carry nothing.
    void clear();

    // Letters (a small and a capital form, the character one of them) take
    // a whole key.
    static bool isCased(KeySym sym);

    // What an injector keeps on the X server about the keys it changed, so
    // that the next start finds what a process that never gave them back
    // (killed) left: the keys with what they carry, and whether a burst
    // was going (keys of its own may still be down).
    struct Record {
        bool inBurst = false;
        std::vector<Mapping> mappings;
        bool operator==(const Record&) const = default;
    };
    // As 32-bit items of a window property.
    static std::vector<long> encode(const Record& record);
    // None for data that is not a record.
    static std::optional<Record> decode(std::span<const long> data);
    // Of a record left behind, the keys to empty again: those that still
    // carry what it says (`now`: each recorded key's two levels on the
    // server; a key being changed is recorded with both its mappings). A
    // key a layout loaded since gave symbols of its own, or one already
    // empty, is left alone.
    static std::vector<Mapping> leftBehind(const Record& record, const std::map<unsigned, std::array<KeySym, 2>>& now);

private:
    struct Key {
        unsigned keycode = 0;
        std::array<KeySym, 2> levels{};
        bool letter = false;
        std::uint64_t lastUse = 0;
        bool empty() const { return levels[0] == 0; }
    };
    Key* keyOf(unsigned keycode);
    bool reusable(const Key& key, const std::set<unsigned>& pinned) const;

    std::vector<Key> m_keys;
    std::uint64_t m_readUpTo = 0;
};

} // namespace typlark::platform
