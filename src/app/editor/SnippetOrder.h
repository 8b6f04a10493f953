// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

#include "core/Snippet.h"
#include "core/SortSpec.h"

namespace typlark::app {

// The order the store's sort gives a list of snippets, kept between calls:
// when only a few snippets changed what they are sorted by (a label edit, a
// use count), they are moved into place instead of sorting the whole list
// again, which with thousands of labels to collate would take a noticeable
// moment after every commit. The result always equals a fresh stable sort.
class SnippetOrder {
public:
    // Positions into the list, in sorted order.
    const std::vector<std::size_t>& update(const std::vector<const core::Snippet*>& snippets,
                                           const core::SortSpec& spec);

    // At most this many changed sort keys are moved into place one by one.
    static constexpr std::size_t incrementalLimit = 32;

private:
    // A copy carrying only what the sort reads, its position in the id.
    static core::Snippet keyOf(const core::Snippet& snippet, core::SortKey key, std::size_t position);
    static std::size_t positionOf(const core::Snippet& key);
    static bool sameKey(const core::Snippet& snippet, const core::Snippet& key, core::SortKey by);
    void sortAll();
    // The sort's total order: its key and tie-break, then the position.
    bool less(std::size_t a, std::size_t b) const;

    bool m_valid = false;
    core::SortSpec m_spec;
    std::vector<core::Snippet> m_keys;
    std::vector<std::size_t> m_order;
};

} // namespace typlark::app
