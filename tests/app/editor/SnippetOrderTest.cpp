// SPDX-License-Identifier: GPL-3.0-or-later
// The kept list order always equals a fresh sort, however it got there.
#include <gtest/gtest.h>

#include <random>

#include "app/editor/SnippetOrder.h"

namespace typlark::test {
namespace {

// The reference order: a full sort of the current snippets by the same spec.
std::vector<core::Uuid> sortedIDs(const std::vector<core::Snippet>& snippets, const core::SortSpec& spec)
{
    std::vector<core::Uuid> ids;
    for (const auto& snippet : spec.sorted(snippets)) {
        ids.push_back(snippet.id);
    }
    return ids;
}

// The pointers point into the caller's vector, so they keep their addresses from round to round
// while the snippets change in place. update returns indices into that vector, which are mapped
// back to ids.
std::vector<core::Uuid> keptIDs(app::SnippetOrder& order, const std::vector<core::Snippet>& snippets,
                                const core::SortSpec& spec)
{
    std::vector<const core::Snippet*> pointers;
    for (const auto& snippet : snippets) {
        pointers.push_back(&snippet);
    }
    std::vector<core::Uuid> ids;
    for (const std::size_t i : order.update(pointers, spec)) {
        ids.push_back(snippets[i].id);
    }
    return ids;
}

TEST(SnippetOrder, FewOrManyChangesGiveTheSameOrderAsAFreshSort)
{
    // The fixed seed makes every run draw the same snippets and changes, so a failure can be
    // reproduced.
    std::mt19937 rng(11);
    // The labels include case pairs, numbers that sort differently as text, an accented letter and
    // an empty label.
    const char* const labels[] = {"alpha", "Beta", "beta", "Gamma", "item 2", "item 10", "Éclair", "zulu", ""};
    std::vector<core::Snippet> snippets(300);
    const auto base = core::Date{} + std::chrono::seconds(1'600'000'000);
    const auto randomise = [&](core::Snippet& s) {
        s.label = labels[rng() % std::size(labels)];
        // Small ranges make ties common: 5 abbreviations, 7 distinct seconds, 4 counts and 5
        // last-use times, with no last use about a third of the time.
        s.abbreviation = std::string(1, static_cast<char>('a' + rng() % 5));
        s.createdAt = base + std::chrono::seconds(rng() % 7);
        s.modifiedAt = base + std::chrono::seconds(rng() % 7);
        s.rare().expansionCount = rng() % 4;
        s.rare().lastExpandedAt = rng() % 3 == 0 ? std::nullopt
                                                 : std::optional<core::Date>(base + std::chrono::seconds(rng() % 5));
    };
    for (auto& snippet : snippets) {
        snippet.id = core::Uuid::random();
        randomise(snippet);
    }
    for (const core::SortKey key : core::EnumTraits<core::SortKey>::cases) {
        for (const bool ascending : {true, false}) {
            const core::SortSpec spec{key, ascending};
            app::SnippetOrder order;
            ASSERT_EQ(keptIDs(order, snippets, spec), sortedIDs(snippets, spec));
            // Rounds of 1, a few, and more changes than are moved one by one.
            for (const std::size_t changes : {1u, 3u, 20u, 80u, 0u}) {
                for (std::size_t c = 0; c < changes; ++c) {
                    randomise(snippets[rng() % snippets.size()]);
                }
                ASSERT_EQ(keptIDs(order, snippets, spec), sortedIDs(snippets, spec))
                    << core::toRaw(key) << (ascending ? " up " : " down ") << changes;
            }
            // Another membership of the same size.
            snippets[7].id = core::Uuid::random();
            ASSERT_EQ(keptIDs(order, snippets, spec), sortedIDs(snippets, spec));
        }
    }
}

} // namespace
} // namespace typlark::test
