// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace typlark::matcher::detail {

// A trie of triggers read from their last character backwards, laid out in
// flat arrays in breadth-first order: a keystroke walks it from the last
// typed character without touching the heap, and the shallow nodes every
// walk visits sit together. Nodes are numbered, the root is 0.
class SuffixTrie {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    class Builder {
    public:
        // `keys` run from the trigger's last character to its first. Rules
        // must be added in ascending position.
        void insert(std::span<const std::uint32_t> keys, std::uint32_t ruleIndex);
        SuffixTrie build() &&;

    private:
        struct Sequence {
            std::uint32_t offset;
            std::uint32_t length;
            std::uint32_t rule;
        };
        std::vector<std::uint32_t> m_keys; // every sequence, one after another
        std::vector<Sequence> m_sequences;
    };

    // The child of `node` for `key`, or `none`.
    std::uint32_t child(std::uint32_t node, std::uint32_t key) const
    {
        const Node& n = m_nodes[node];
        const Edge* first = m_edges.data() + n.firstEdge;
        std::uint32_t count = n.edgeCount;
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (first[half].key < key) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return (first != m_edges.data() + n.firstEdge + n.edgeCount && first->key == key) ? first->target : none;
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
    struct Edge {
        std::uint32_t key;
        std::uint32_t target;
    };

    std::vector<Node> m_nodes{Node{}};
    std::vector<Edge> m_edges; // each node's edges together, sorted by key
    std::vector<std::uint32_t> m_ruleIndices;
};

} // namespace typlark::matcher::detail
