// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SpareKeys.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace typlark::platform {

// Sorts and removes duplicates first, because add() inserts by keycode and relies on m_keys
// staying in ascending order. For example {12, 9, 12} becomes keys 9 and 12, both empty with
// lastUse 0.
void SpareKeys::reset(std::vector<unsigned> keycodes)
{
    std::sort(keycodes.begin(), keycodes.end());
    keycodes.erase(std::unique(keycodes.begin(), keycodes.end()), keycodes.end());
    m_keys.clear();
    for (const auto keycode : keycodes) {
        m_keys.push_back(Key{keycode, {}, false, 0});
    }
}

// Only keys whose first level is set are reported. place() fills a second level only on a key that
// already has a first, so no key carries a second level alone.
std::vector<SpareKeys::Mapping> SpareKeys::mapped() const
{
    std::vector<Mapping> out;
    for (const auto& key : m_keys) {
        if (!key.empty()) {
            out.push_back({key.keycode, key.levels, key.letter});
        }
    }
    return out;
}

// Removes every entry with this keycode, if any, so an unknown keycode is a no-op.
void SpareKeys::forget(unsigned keycode)
{
    std::erase_if(m_keys, [&](const Key& key) { return key.keycode == keycode; });
}

void SpareKeys::add(unsigned keycode)
{
    if (holds(keycode)) {
        return;
    }
    // The first key with a larger keycode keeps the order ascending; with none, the new key goes
    // last. For example, adding 20 to {9, 12} appends it.
    const auto at = std::find_if(m_keys.begin(), m_keys.end(), [&](const Key& key) { return key.keycode > keycode; });
    m_keys.insert(at, Key{keycode, {}, false, 0});
}

bool SpareKeys::holds(unsigned keycode) const
{
    return std::any_of(m_keys.begin(), m_keys.end(), [&](const Key& key) { return key.keycode == keycode; });
}

// The pointer is into m_keys, so add(), reset() or forget() can leave it dangling.
SpareKeys::Key* SpareKeys::keyOf(unsigned keycode)
{
    const auto found = std::find_if(m_keys.begin(), m_keys.end(),
                                    [&](const Key& key) { return key.keycode == keycode; });
    return found == m_keys.end() ? nullptr : &*found;
}

bool SpareKeys::isCased(KeySym sym)
{
    // lower != upper means the symbol has two cases, and the symbol must be one of them. For
    // example 'a' gives 'a' and 'A', so it is true; '1' maps to itself, so it is false.
    const auto lower = xkb_keysym_to_lower(sym);
    const auto upper = xkb_keysym_to_upper(sym);
    // A title-case letter (U+01C5) is neither of its key's two forms.
    return lower != upper && (sym == lower || sym == upper);
}

// Scans in ascending keycode order, and the first key carrying `sym` wins.
std::optional<SpareKeys::Place> SpareKeys::find(KeySym sym, bool capsLocked) const
{
    for (const auto& key : m_keys) {
        if (key.empty()) {
            continue;
        }
        // For a letter, shift is "sym is the capital" XOR capsLocked. For example 'A' with Caps
        // Lock on needs no Shift.
        if (key.letter && (key.levels[0] == sym || key.levels[1] == sym)) {
            // Caps Lock turns an alphabetic key's level around.
            return Place{key.keycode, (sym == key.levels[1]) != capsLocked};
        }
        // Other keys carry fixed levels: the first is typed without Shift, the second with it.
        if (!key.letter && key.levels[0] == sym) {
            return Place{key.keycode, false};
        }
        if (!key.letter && key.levels[1] == sym) {
            return Place{key.keycode, true};
        }
    }
    return std::nullopt;
}

bool SpareKeys::reusable(const Key& key, const std::set<unsigned>& pinned) const
{
    // A never-pressed key has lastUse 0, which passes even before any markRead() because
    // m_readUpTo also starts at 0.
    return !pinned.contains(key.keycode) && key.lastUse <= m_readUpTo;
}

std::optional<SpareKeys::Mapping> SpareKeys::place(KeySym sym, const std::set<unsigned>& pinned)
{
    const bool letter = isCased(sym);
    if (!letter) {
        // A key's free second level first: its first is read as before.
        for (auto& key : m_keys) {
            // This needs no unread check, since the key's first level keeps its meaning. Letter
            // keys are never shared.
            if (!key.letter && !key.empty() && key.levels[1] == 0) {
                key.levels[1] = sym;
                return Mapping{key.keycode, key.levels, false};
            }
        }
    }
    Key* chosen = nullptr;
    // An empty key from the top, else the key used longest ago.
    for (auto it = m_keys.rbegin(); it != m_keys.rend() && !chosen; ++it) {
        // The reverse scan takes the highest-keycode reusable empty key.
        if (it->empty() && reusable(*it, pinned)) {
            chosen = &*it;
        }
    }
    if (!chosen) {
        for (auto& key : m_keys) {
            // Failing that, it takes the reusable key with the smallest lastUse, which may be one
            // carrying a letter or two symbols. The strict < gives ties to the lowest keycode.
            if (reusable(key, pinned) && (!chosen || key.lastUse < chosen->lastUse)) {
                chosen = &key;
            }
        }
    }
    if (!chosen) {
        // None when every key is pinned or may have unread presses.
        return std::nullopt;
    }
    chosen->letter = letter;
    // lastUse is untouched here, so the caller must report presses of the new mapping through
    // used().
    chosen->levels = letter ? std::array<KeySym, 2>{xkb_keysym_to_lower(sym), xkb_keysym_to_upper(sym)}
                            : std::array<KeySym, 2>{sym, 0};
    return Mapping{chosen->keycode, chosen->levels, letter};
}

void SpareKeys::used(unsigned keycode, std::uint64_t use)
{
    if (auto* key = keyOf(keycode)) {
        // max keeps lastUse from falling when presses are reported out of order.
        key->lastUse = std::max(key->lastUse, use);
    }
}

void SpareKeys::markRead(std::uint64_t use)
{
    // Like lastUse, the read mark only rises.
    m_readUpTo = std::max(m_readUpTo, use);
}

bool SpareKeys::unread() const
{
    // Empty keys are ignored, since no reader can misread a key that carries nothing.
    return std::any_of(m_keys.begin(), m_keys.end(),
                       [&](const Key& key) { return !key.empty() && key.lastUse > m_readUpTo; });
}

// Keys stay spare and keep lastUse; only their characters are dropped.
void SpareKeys::clear()
{
    for (auto& key : m_keys) {
        key.levels = {};
        key.letter = false;
    }
}

namespace {

constexpr long recordVersion = 1;
constexpr long inBurstFlag = 1;

} // namespace

std::vector<long> SpareKeys::encode(const Record& record)
{
    // The layout is version, flags, then one triple (keycode, first level, second level) per
    // mapping. Two mappings give 2 + 6 = 8 items. `letter` is not stored.
    std::vector<long> out{recordVersion, record.inBurst ? inBurstFlag : 0};
    for (const auto& mapping : record.mappings) {
        out.push_back(static_cast<long>(mapping.keycode));
        out.push_back(static_cast<long>(mapping.levels[0]));
        out.push_back(static_cast<long>(mapping.levels[1]));
    }
    return out;
}

std::optional<SpareKeys::Record> SpareKeys::decode(std::span<const long> data)
{
    // Rejects a short record, another version, or a partial triple. For example 7 items give (7 −
    // 2) % 3 = 2, so none.
    if (data.size() < 2 || data[0] != recordVersion || (data.size() - 2) % 3 != 0) {
        return std::nullopt;
    }
    Record record;
    record.inBurst = (data[1] & inBurstFlag) != 0;
    for (std::size_t i = 2; i < data.size(); i += 3) {
        // One bad triple rejects the whole record: a keycode outside 8–255 or an empty first
        // level.
        const auto keycode = data[i];
        // Core keycodes only: anything else is not ours.
        if (keycode < 8 || keycode > 255 || data[i + 1] == 0) {
            return std::nullopt;
        }
        Mapping mapping;
        mapping.keycode = static_cast<unsigned>(keycode);
        // Properties hand 32-bit items back in a long: keysyms fit 29 bits.
        mapping.levels = {static_cast<KeySym>(data[i + 1] & 0xffffffffL),
                          static_cast<KeySym>(data[i + 2] & 0xffffffffL)};
        // `letter` is recomputed from the first level, since encode() drops it.
        mapping.letter = isCased(mapping.levels[0]);
        record.mappings.push_back(mapping);
    }
    return record;
}

std::vector<SpareKeys::Mapping> SpareKeys::leftBehind(const Record& record,
                                                      const std::map<unsigned, std::array<KeySym, 2>>& now)
{
    std::vector<Mapping> out;
    for (const auto& mapping : record.mappings) {
        const auto found = now.find(mapping.keycode);
        // A keycode recorded twice, with its old and new mapping, is emptied at most once.
        const bool done = std::any_of(out.begin(), out.end(),
                                      [&](const Mapping& m) { return m.keycode == mapping.keycode; });
        // A key missing from `now`, or whose levels differ from the record, is left as it is.
        if (found == now.end() || found->second != mapping.levels || done) {
            continue;
        }
        // Zero levels with `letter` false is the mapping that empties the key.
        out.push_back(Mapping{mapping.keycode, {}, false});
    }
    return out;
}

} // namespace typlark::platform
