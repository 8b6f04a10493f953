// SPDX-License-Identifier: GPL-3.0-or-later
// The trie the matcher walks backwards from the last typed key: every path
// leads to the rules whose keys are exactly that path, and nowhere else.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "matcher/SuffixTrie.h"

using typlark::matcher::detail::SuffixTrie;

namespace {

using Keys = std::vector<std::uint32_t>;

// Inserts each sequence with its index as the rule number, so rule i belongs to sequences[i].
// build consumes the builder, which is why it is moved.
SuffixTrie build(const std::vector<Keys>& sequences)
{
    SuffixTrie::Builder builder;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        builder.insert(sequences[i], static_cast<std::uint32_t>(i));
    }
    return std::move(builder).build();
}

// Copies the rule numbers stored at a node into a vector, so they can be compared with EXPECT_EQ.
std::vector<std::uint32_t> rulesAt(const SuffixTrie& trie, std::uint32_t node)
{
    const auto rules = trie.rules(node);
    return {rules.begin(), rules.end()};
}

// Walks every path the sequences make, and one key past each, against the
// rules that end there by brute force.
void expectSameAsBruteForce(const std::vector<Keys>& sequences, std::uint32_t alphabet)
{
    // ending maps each whole sequence to its indices in insertion order, which is how repeats are
    // expected back. paths holds every prefix, including the empty path that stands for the root.
    const SuffixTrie trie = build(sequences);
    std::map<Keys, std::vector<std::uint32_t>> ending;
    std::set<Keys> paths{Keys{}};
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        ending[sequences[i]].push_back(static_cast<std::uint32_t>(i));
        for (std::size_t n = 1; n <= sequences[i].size(); ++n) {
            paths.insert(Keys(sequences[i].begin(), sequences[i].begin() + static_cast<std::ptrdiff_t>(n)));
        }
    }
    std::set<std::uint32_t> nodes;
    for (const Keys& path : paths) {
        // Node 0 is the root. Walking a prefix key by key must never reach none.
        std::uint32_t node = 0;
        for (const std::uint32_t key : path) {
            node = trie.child(node, key);
            ASSERT_NE(node, SuffixTrie::none) << "a path of " << path.size() << " keys is missing";
        }
        nodes.insert(node);
        const auto expected = ending.contains(path) ? ending[path] : std::vector<std::uint32_t>{};
        EXPECT_EQ(rulesAt(trie, node), expected) << "at a path of " << path.size() << " keys";
        // Tries every key from 0 to alphabet inclusive, one past the largest key used, so a child
        // that must not exist is also checked.
        for (std::uint32_t key = 0; key <= alphabet; ++key) {
            Keys longer = path;
            longer.push_back(key);
            EXPECT_EQ(trie.child(node, key) != SuffixTrie::none, paths.contains(longer));
        }
    }
    // One node per distinct path: none shared, none left over.
    EXPECT_EQ(nodes.size(), paths.size());
}

} // namespace

// A default-constructed trie and one built from nothing must both have a root, node 0, with no
// children and no rules.
TEST(SuffixTrie, AnEmptyTrieHasARootWithNothing)
{
    for (const SuffixTrie& trie : {SuffixTrie{}, build({})}) {
        EXPECT_EQ(trie.child(0, 'a'), SuffixTrie::none);
        EXPECT_TRUE(trie.rules(0).empty());
    }
}

TEST(SuffixTrie, PathsLeadToTheirRules)
{
    struct Case {
        const char* what;
        std::vector<Keys> sequences;
    };
    const std::vector<Case> cases = {
        {"one key", {{7}}},
        {"an empty sequence ends at the root", {{}, {1, 2}}},
        {"one a suffix of another", {{1, 2, 3}, {1, 2}, {1}}},
        {"repeats keep every rule, in order", {{4, 5}, {4, 5}, {6}, {4, 5}}},
        {"siblings out of order", {{9}, {3}, {6, 1}, {6, 0}, {0}}},
        {"the largest key", {{0xFFFFFFFEu, 1}, {0xFFFFFFFEu}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The probe alphabet of 10 bounds only the one-key-past checks; the large-key case still
        // walks its own keys in full.
        expectSameAsBruteForce(c.sequences, 10);
    }
}

TEST(SuffixTrie, ManySharedPathsOverASmallAlphabet)
{
    // The fixed seed 64 makes the 3000 sequences repeat from run to run. Lengths of 0 to 6 over
    // keys 0 to 3 force many shared prefixes and exact repeats, empty ones included.
    std::mt19937 random(64);
    std::vector<Keys> sequences(3000);
    for (auto& keys : sequences) {
        keys.resize(random() % 7);
        for (auto& key : keys) {
            key = random() % 4;
        }
    }
    expectSameAsBruteForce(sequences, 4);
}
