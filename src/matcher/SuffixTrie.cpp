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
    trie.m_ruleIndices.reserve(m_sequences.size());
    std::vector<Pending> queue{{0, static_cast<std::uint32_t>(m_sequences.size()), 0}};
    for (std::size_t node = 0; node < queue.size(); ++node) {
        const auto [lo, hi, depth] = queue[node];
        std::uint32_t i = lo;
        const auto firstRule = static_cast<std::uint32_t>(trie.m_ruleIndices.size());
        for (; i < hi && m_sequences[i].length == depth; ++i) {
            trie.m_ruleIndices.push_back(m_sequences[i].rule);
        }
        const auto firstEdge = static_cast<std::uint32_t>(trie.m_edges.size());
        while (i < hi) {
            const std::uint32_t key = keys[m_sequences[i].offset + depth];
            std::uint32_t j = i + 1;
            while (j < hi && keys[m_sequences[j].offset + depth] == key) {
                ++j;
            }
            trie.m_edges.push_back({key, static_cast<std::uint32_t>(queue.size())});
            queue.push_back({i, j, depth + 1});
            i = j;
        }
        trie.m_nodes.resize(queue.size());
        Node& n = trie.m_nodes[node];
        n.firstEdge = firstEdge;
        n.edgeCount = static_cast<std::uint32_t>(trie.m_edges.size()) - firstEdge;
        n.firstRule = firstRule;
        n.ruleCount = static_cast<std::uint32_t>(trie.m_ruleIndices.size()) - firstRule;
    }
    return trie;
}

} // namespace typlark::matcher::detail
