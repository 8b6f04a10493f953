// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/SuffixTrie.h"

#include <algorithm>
#include <tuple>

namespace typlark::matcher::detail {

SuffixTrie::Builder::Builder() : m_rules(1) {}

void SuffixTrie::Builder::insert(std::span<const std::uint32_t> keys, std::uint32_t ruleIndex)
{
    std::uint32_t node = 0;
    for (const std::uint32_t key : keys) {
        const std::uint64_t edge = (static_cast<std::uint64_t>(node) << 32) | key;
        const auto [it, added] = m_edges.try_emplace(edge, static_cast<std::uint32_t>(m_rules.size()));
        if (added) {
            m_rules.emplace_back();
        }
        node = it->second;
    }
    m_rules[node].push_back(ruleIndex);
}

SuffixTrie SuffixTrie::Builder::build() &&
{
    SuffixTrie trie;
    trie.m_nodes.assign(m_rules.size(), Node{});

    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> edges; // parent, key, child
    edges.reserve(m_edges.size());
    for (const auto& [edge, child] : m_edges) {
        edges.emplace_back(static_cast<std::uint32_t>(edge >> 32), static_cast<std::uint32_t>(edge), child);
    }
    std::sort(edges.begin(), edges.end());

    trie.m_edgeKeys.reserve(edges.size());
    trie.m_edgeTargets.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto [parent, key, child] = edges[i];
        Node& n = trie.m_nodes[parent];
        if (n.edgeCount == 0) {
            n.firstEdge = static_cast<std::uint32_t>(i);
        }
        ++n.edgeCount;
        trie.m_edgeKeys.push_back(key);
        trie.m_edgeTargets.push_back(child);
    }

    for (std::size_t node = 0; node < m_rules.size(); ++node) {
        Node& n = trie.m_nodes[node];
        n.firstRule = static_cast<std::uint32_t>(trie.m_ruleIndices.size());
        n.ruleCount = static_cast<std::uint32_t>(m_rules[node].size());
        trie.m_ruleIndices.insert(trie.m_ruleIndices.end(), m_rules[node].begin(), m_rules[node].end());
    }
    return trie;
}

} // namespace typlark::matcher::detail
