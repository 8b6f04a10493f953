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
//
// Breadth-first, edge e leads to node e + 1 and each node's edges and rules
// follow the previous node's: a node is two offsets and an edge its key
// (12 bytes a node; a large library has a node for most characters of its
// triggers).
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
        const std::uint32_t* begin = m_edgeKeys.data() + m_firstEdge[node];
        const std::uint32_t* first = begin;
        std::uint32_t count = m_firstEdge[node + 1] - m_firstEdge[node];
        const std::uint32_t* end = begin + count;
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (first[half] < key) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return (first != end && *first == key) ? static_cast<std::uint32_t>(first - m_edgeKeys.data()) + 1 : none;
    }

    // Positions of the rules whose trigger ends at `node`, ascending.
    std::span<const std::uint32_t> rules(std::uint32_t node) const
    {
        return {m_ruleIndices.data() + m_firstRule[node], m_firstRule[node + 1] - m_firstRule[node]};
    }

private:
    // Per node, and one past the last: where its edges and its rules start.
    std::vector<std::uint32_t> m_firstEdge{0, 0};
    std::vector<std::uint32_t> m_firstRule{0, 0};
    std::vector<std::uint32_t> m_edgeKeys; // each node's together, ascending
    std::vector<std::uint32_t> m_ruleIndices;
};

} // namespace typlark::matcher::detail
