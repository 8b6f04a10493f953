// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace typlark::matcher::detail {

// A trie of triggers read from their last character backwards, frozen into
// flat arrays after construction: a keystroke walks it from the last typed
// character without touching the heap. Nodes are numbered, the root is 0.
class SuffixTrie {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    class Builder {
    public:
        Builder();
        // `keys` run from the trigger's last character to its first.
        void insert(std::span<const std::uint32_t> keys, std::uint32_t ruleIndex);
        SuffixTrie build() &&;

    private:
        std::unordered_map<std::uint64_t, std::uint32_t> m_edges; // (node << 32 | key) -> child
        std::vector<std::vector<std::uint32_t>> m_rules;          // per node, ascending rule positions
    };

    bool empty() const { return m_nodes.size() <= 1 && m_ruleIndices.empty(); }

    // The child of `node` for `key`, or `none`.
    std::uint32_t child(std::uint32_t node, std::uint32_t key) const
    {
        const Node& n = m_nodes[node];
        const std::uint32_t* first = m_edgeKeys.data() + n.firstEdge;
        std::uint32_t count = n.edgeCount;
        // Lower bound over the node's sorted keys.
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (first[half] < key) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        const auto at = static_cast<std::uint32_t>(first - m_edgeKeys.data());
        return (at < n.firstEdge + n.edgeCount && *first == key) ? m_edgeTargets[at] : none;
    }

    // Positions of the rules whose trigger ends at `node`, ascending.
    std::span<const std::uint32_t> rules(std::uint32_t node) const
    {
        const Node& n = m_nodes[node];
        return {m_ruleIndices.data() + n.firstRule, n.ruleCount};
    }

private:
    struct Node {
        std::uint32_t firstEdge = 0;
        std::uint32_t edgeCount = 0;
        std::uint32_t firstRule = 0;
        std::uint32_t ruleCount = 0;
    };

    std::vector<Node> m_nodes{Node{}};
    std::vector<std::uint32_t> m_edgeKeys;
    std::vector<std::uint32_t> m_edgeTargets;
    std::vector<std::uint32_t> m_ruleIndices;
};

} // namespace typlark::matcher::detail
