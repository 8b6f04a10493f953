// SPDX-License-Identifier: GPL-3.0-or-later
#include "SnippetPlaces.h"

#include <cstring>

namespace typlark::core {

namespace {

// Linear probing stays short while at most 7 of 8 slots are taken.
std::size_t slotsFor(std::size_t count)
{
    // Smallest power of two, at least 16, whose 7/8 holds count: 14 fits 16 slots (16 / 8 * 7 =
    // 14), 15 needs 32, and 0 gives 16.
    std::size_t slots = 16;
    while (slots / 8 * 7 < count) {
        slots *= 2;
    }
    return slots;
}

} // namespace

std::uint32_t SnippetPlaces::hashOf(const Uuid& id)
{
    // Ids made here are random, but imported or hand-written ones need not
    // be: mix all 16 bytes.
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, id.bytes().data(), sizeof high);
    std::memcpy(&low, id.bytes().data() + sizeof high, sizeof low);
    // Each multiply is followed by an xor-shift that folds high bits down into the low bits home()
    // masks with; only the low 32 bits are kept.
    std::uint64_t h = (high ^ (low * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

void SnippetPlaces::clear()
{
    // The storage is freed too, so the next insert starts again from 16 slots.
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_size = 0;
}

void SnippetPlaces::reserve(std::size_t count)
{
    // Only grows: a count needing fewer slots than the table has leaves it as it is.
    if (slotsFor(count) > m_slots.size()) {
        rehash(slotsFor(count));
    }
}

void SnippetPlaces::rehash(std::size_t slots)
{
    // Swaps in an empty table of the new size and re-enters each used slot from its stored hash,
    // so no id has to be read from the groups.
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.empty()) {
            continue;
        }
        std::size_t i = home(slot.hash);
        // No comparison is needed: entries are already distinct, so each takes the first free slot
        // from its home.
        while (!m_slots[i].empty()) {
            i = next(i);
        }
        m_slots[i] = slot;
    }
}

std::optional<SnippetPlaces::Place> SnippetPlaces::find(const Uuid& id, const Groups& groups) const
{
    // With no slots, home() would mask with size minus one, which wraps; nothing has been entered,
    // so there is nothing to find.
    if (m_slots.empty()) {
        return std::nullopt;
    }
    const std::uint32_t hash = hashOf(id);
    // Probes from the home slot up to the first empty one; the stored hash is compared first, so
    // the groups are read only on a hash match.
    for (std::size_t i = home(hash); !m_slots[i].empty(); i = next(i)) {
        const Slot& slot = m_slots[i];
        if (slot.hash == hash && groups[slot.place.group].snippets[slot.place.snippet].id == id) {
            return slot.place;
        }
    }
    return std::nullopt;
}

std::pair<SnippetPlaces::Place, bool> SnippetPlaces::insert(const Uuid& id, Place place, const Groups& groups)
{
    // Growing first keeps the table at most 7/8 full, so the probe below reaches an empty slot.
    reserve(m_size + 1);
    const std::uint32_t hash = hashOf(id);
    std::size_t i = home(hash);
    for (; !m_slots[i].empty(); i = next(i)) {
        const Slot& slot = m_slots[i];
        if (slot.hash == hash && groups[slot.place.group].snippets[slot.place.snippet].id == id) {
            return {slot.place, false};
        }
    }
    // i is the empty slot that ended the probe, the first free one in the run.
    m_slots[i] = {hash, place};
    ++m_size;
    return {place, true};
}

std::optional<std::size_t> SnippetPlaces::slotAt(std::uint32_t hash, Place place) const
{
    if (m_slots.empty()) {
        return std::nullopt;
    }
    // Matches by place rather than id, so it needs no groups and still works after they changed.
    for (std::size_t i = home(hash); !m_slots[i].empty(); i = next(i)) {
        if (m_slots[i].hash == hash && m_slots[i].place == place) {
            return i;
        }
    }
    return std::nullopt;
}

bool SnippetPlaces::erase(const Uuid& id, Place place)
{
    const auto found = slotAt(hashOf(id), place);
    if (!found) {
        return false;
    }
    // Backward shift: every later entry of the run that may sit in the
    // freed slot moves up, so no lookup stops early at a hole.
    std::size_t hole = *found;
    for (std::size_t i = next(hole); !m_slots[i].empty(); i = next(i)) {
        const std::size_t want = home(m_slots[i].hash);
        // Movable when its home is not within (hole, i], cyclically.
        const bool movable = hole <= i ? (want <= hole || want > i) : (want <= hole && want > i);
        if (movable) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    // The last hole left is emptied, which ends the run there.
    m_slots[hole] = Slot{};
    --m_size;
    return true;
}

void SnippetPlaces::moved(const Uuid& id, Place from, Place to)
{
    const std::uint32_t hash = hashOf(id);
    if (const auto found = slotAt(hash, from)) {
        // Only the place changes; the id and so its hash stay the same, so the entry keeps its
        // slot. With no matching entry nothing happens.
        m_slots[*found].place = to;
    }
}

} // namespace typlark::core
