// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/SuffixTrie.h"

#include <algorithm>

namespace typlark::matcher::detail {

void SuffixTrie::Builder::insert(std::span<const std::uint32_t> keys, std::uint32_t ruleIndex)
{
    m_sequences.push_back(
        {static_cast<std::uint32_t>(m_keys.size()), static_cast<std::uint32_t>(keys.size()), ruleIndex});
    m_keys.insert(m_keys.end(), keys.begin(), keys.end());
}

// Sorting the sequences puts every node's triggers in one run, shortest
// (ending at the node) first and equal ones by rule position; the nodes are
// then cut out level by level.
SuffixTrie SuffixTrie::Builder::build() &&
{
    const std::uint32_t* keys = m_keys.data();
    std::sort(m_sequences.begin(), m_sequences.end(), [keys](const Sequence& a, const Sequence& b) {
        const std::uint32_t* pa = keys + a.offset;
        const std::uint32_t* pb = keys + b.offset;
        const std::uint32_t common = std::min(a.length, b.length);
        for (std::uint32_t i = 0; i < common; ++i) {
            if (pa[i] != pb[i]) {
                return pa[i] < pb[i];
            }
        }
        return a.length != b.length ? a.length < b.length : a.rule < b.rule;
    });

    struct Pending {
        std::uint32_t lo;
        std::uint32_t hi;
        std::uint32_t depth;
    };
    SuffixTrie trie;
    trie.m_firstEdge.clear();
    trie.m_firstRule.clear();
    trie.m_ruleIndices.reserve(m_sequences.size());
    std::vector<Pending> queue{{0, static_cast<std::uint32_t>(m_sequences.size()), 0}};
    for (std::size_t node = 0; node < queue.size(); ++node) {
        const auto [lo, hi, depth] = queue[node];
        std::uint32_t i = lo;
        trie.m_firstRule.push_back(static_cast<std::uint32_t>(trie.m_ruleIndices.size()));
        for (; i < hi && m_sequences[i].length == depth; ++i) {
            trie.m_ruleIndices.push_back(m_sequences[i].rule);
        }
        trie.m_firstEdge.push_back(static_cast<std::uint32_t>(trie.m_edgeKeys.size()));
        while (i < hi) {
            const std::uint32_t key = keys[m_sequences[i].offset + depth];
            std::uint32_t j = i + 1;
            while (j < hi && keys[m_sequences[j].offset + depth] == key) {
                ++j;
            }
            // Its node is queue.size(), the edge's position plus one.
            trie.m_edgeKeys.push_back(key);
            queue.push_back({i, j, depth + 1});
            i = j;
        }
    }
    trie.m_firstRule.push_back(static_cast<std::uint32_t>(trie.m_ruleIndices.size()));
    trie.m_firstEdge.push_back(static_cast<std::uint32_t>(trie.m_edgeKeys.size()));
    // Kept for the matcher's whole life: no room left for growth.
    trie.m_firstEdge.shrink_to_fit();
    trie.m_firstRule.shrink_to_fit();
    trie.m_edgeKeys.shrink_to_fit();
    return trie;
}

} // namespace typlark::matcher::detail
