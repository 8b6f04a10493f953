// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetOrder.h"

#include <algorithm>
#include <array>

namespace typlark::app {

// Builds the sort key for one snippet. The copy always holds the label, plus only the field that
// the chosen key reads. The snippet's list position is written little-endian into the first
// sizeof(std::size_t) bytes of the id, and the remaining id bytes stay zero. For example, position
// 258 gives bytes[0] = 2 and bytes[1] = 1.
core::Snippet SnippetOrder::keyOf(const core::Snippet& snippet, core::SortKey key, std::size_t position)
{
    core::Snippet copy;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t b = 0; b < sizeof(std::size_t); ++b) {
        bytes[b] = static_cast<std::uint8_t>(position >> (8 * b));
    }
    copy.id = core::Uuid(bytes);
    // Every key falls back on the label to break ties.
    copy.label = snippet.label;
    switch (key) {
    case core::SortKey::name:
        break;
    case core::SortKey::abbreviation:
        copy.abbreviation = snippet.abbreviation;
        break;
    case core::SortKey::created:
        copy.createdAt = snippet.createdAt;
        break;
    case core::SortKey::modified:
        copy.modifiedAt = snippet.modifiedAt;
        break;
    case core::SortKey::used:
        copy.setUsage(snippet.expansionCount(), std::nullopt);
        break;
    case core::SortKey::lastUsed:
        copy.setUsage(0, snippet.lastExpandedAt());
        break;
    }
    return copy;
}

// Reads back the position that keyOf wrote into the id, using the same bytes in the same order.
// For example, bytes 2 and 1 give 2 | 1 << 8 = 258.
std::size_t SnippetOrder::positionOf(const core::Snippet& key)
{
    std::size_t position = 0;
    for (std::size_t b = 0; b < sizeof(std::size_t); ++b) {
        position |= static_cast<std::size_t>(key.id.bytes()[b]) << (8 * b);
    }
    return position;
}

// Sorts pointers into m_keys with the store's own sort. Entry i of m_keys belongs to list position
// i, so the result is a list of positions.
void SnippetOrder::sortAll()
{
    std::vector<const core::Snippet*> keys;
    keys.reserve(m_keys.size());
    for (const auto& key : m_keys) {
        keys.push_back(&key);
    }
    m_order = m_spec.order(keys);
}

bool SnippetOrder::less(std::size_t a, std::size_t b) const
{
    // The store's sort is the only judge of its order: a stable sort of the
    // pair moves the second ahead only when it is strictly less.
    const auto before = [this](std::size_t x, std::size_t y) {
        // Sorts the pair with y placed first. The front comes out as x only when the sort moved x
        // ahead, which means x is strictly less.
        return positionOf(m_spec.sorted({m_keys[y], m_keys[x]}).front()) == x;
    };
    if (before(a, b)) {
        return true;
    }
    // When neither key is strictly less, the lower position goes first, as a stable sort would
    // keep it. For example, for equal keys at positions 3 and 7, neither before call holds, and 3
    // < 7 puts 3 first.
    return !before(b, a) && a < b;
}

// Compares only what keyOf copies for this key: the label, then the one field the key reads. Any
// difference in those means the stored key is stale.
bool SnippetOrder::sameKey(const core::Snippet& snippet, const core::Snippet& key, core::SortKey by)
{
    if (snippet.label != key.label) {
        return false;
    }
    switch (by) {
    case core::SortKey::name:
        return true;
    case core::SortKey::abbreviation:
        return snippet.abbreviation == key.abbreviation;
    case core::SortKey::created:
        return snippet.createdAt == key.createdAt;
    case core::SortKey::modified:
        return snippet.modifiedAt == key.modifiedAt;
    case core::SortKey::used:
        return snippet.expansionCount() == key.expansionCount();
    case core::SortKey::lastUsed:
        return snippet.lastExpandedAt() == key.lastExpandedAt();
    }
    // Reached only by a key value that the switch does not list. Treating that key as changed
    // keeps the result fresh.
    return false;
}

const std::vector<std::size_t>& SnippetOrder::update(const std::vector<const core::Snippet*>& snippets,
                                                     const core::SortSpec& spec)
{
    // Rebuilds everything on the first call, on a new spec or on a new snippet count. After that,
    // keys are compared position by position.
    if (!m_valid || spec != m_spec || snippets.size() != m_keys.size()) {
        m_spec = spec;
        m_keys.clear();
        m_keys.reserve(snippets.size());
        for (std::size_t i = 0; i < snippets.size(); ++i) {
            m_keys.push_back(keyOf(*snippets[i], spec.key, i));
        }
        m_valid = true;
        sortAll();
        return m_order;
    }
    // Only keys that changed are copied: a commit usually changes none.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < snippets.size(); ++i) {
        if (!sameKey(*snippets[i], m_keys[i], spec.key)) {
            m_keys[i] = keyOf(*snippets[i], spec.key, i);
            changed.push_back(i);
        }
    }
    // Past 32 changed keys (33, say), one full sort replaces the one-by-one insertions.
    if (changed.size() > incrementalLimit) {
        sortAll();
        return m_order;
    }
    if (changed.empty()) {
        return m_order;
    }
    // The others keep their keys and positions, so they stay in order.
    std::vector<bool> moving(m_keys.size(), false);
    for (const std::size_t i : changed) {
        moving[i] = true;
    }
    // The unchanged positions stay in relative order, because their keys did not move under less.
    std::erase_if(m_order, [&](std::size_t i) { return moving[i]; });
    for (const std::size_t i : changed) {
        // less is a total order because positions break ties. This lower_bound therefore finds the
        // one slot where i belongs, including among changed positions that were already put back.
        const auto at = std::lower_bound(m_order.begin(), m_order.end(), i,
                                         [this](std::size_t held, std::size_t x) { return less(held, x); });
        m_order.insert(at, i);
    }
    return m_order;
}

} // namespace typlark::app
