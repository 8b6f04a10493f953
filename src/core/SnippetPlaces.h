// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "SnippetGroup.h"
#include "Uuid.h"

namespace typlark::core {

// Where the snippet with each id is in a list of groups: an open-addressing
// table of positions, 12 bytes an entry, that reads the ids from the groups
// themselves instead of holding a copy of each (a node of a hash map with
// its id costs four times that, and a large library has tens of thousands).
// Lookups and insertions take the groups the places point into, and every
// place whose id is compared must show the snippet it was entered for;
// erase() and moved() compare places, so they may follow a change of the
// groups.
class SnippetPlaces {
public:
    struct Place {
        std::uint32_t group = 0;
        std::uint32_t snippet = 0;
        bool operator==(const Place&) const = default;
    };
    using Groups = std::vector<SnippetGroup>;

    void clear();
    // Room for `count` entries without growing.
    void reserve(std::size_t count);
    std::size_t size() const { return m_size; }

    std::optional<Place> find(const Uuid& id, const Groups& groups) const;
    // Enters the place unless the id has one: then the place it has, and
    // false.
    std::pair<Place, bool> insert(const Uuid& id, Place place, const Groups& groups);
    // Forgets the entry for `id` at `place`; false when there is none.
    bool erase(const Uuid& id, Place place);
    // The entry for `id` at `from` now says `to`.
    void moved(const Uuid& id, Place from, Place to);

private:
    static constexpr std::uint32_t unused = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t hash = 0;
        Place place{unused, 0};
        bool empty() const { return place.group == unused; }
    };

    static std::uint32_t hashOf(const Uuid& id);
    std::size_t home(std::uint32_t hash) const { return hash & (m_slots.size() - 1); }
    std::size_t next(std::size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }
    // The slot holding `place` for this hash, or none.
    std::optional<std::size_t> slotAt(std::uint32_t hash, Place place) const;
    void rehash(std::size_t slots);

    std::vector<Slot> m_slots; // a power of two in size, at most 7/8 full
    std::size_t m_size = 0;
};

} // namespace typlark::core
