// SPDX-License-Identifier: GPL-3.0-or-later
// The store's id index on its own, at sizes where its table grows several
// times and runs of taken slots wrap around its end: every id is found at
// its place after insertions, erasures in shuffled order, and snippets
// moving up within their group; with random ids and with ids that count up
// in their last bytes, as hand-made libraries have them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/SnippetPlaces.h"

using namespace typlark::core;

namespace {

using Place = SnippetPlaces::Place;

Uuid idFor(std::size_t n, bool counting)
{
    if (!counting) {
        return Uuid::random();
    }
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(n);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    return Uuid(bytes);
}

std::vector<SnippetGroup> library(std::size_t groups, std::size_t each, bool counting)
{
    std::vector<SnippetGroup> out(groups);
    std::size_t n = 0;
    for (auto& group : out) {
        group.snippets.resize(each);
        for (auto& snippet : group.snippets) {
            snippet.id = idFor(n++, counting);
        }
    }
    return out;
}

Place placeOf(std::size_t group, std::size_t snippet)
{
    return {static_cast<std::uint32_t>(group), static_cast<std::uint32_t>(snippet)};
}

void expectEveryIdAtItsPlace(const SnippetPlaces& places, const std::vector<SnippetGroup>& groups,
                             const std::string& after)
{
    std::size_t count = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t s = 0; s < groups[g].snippets.size(); ++s) {
            EXPECT_EQ(places.find(groups[g].snippets[s].id, groups), placeOf(g, s)) << after;
            ++count;
        }
    }
    EXPECT_EQ(places.size(), count) << after;
    EXPECT_FALSE(places.find(Uuid::random(), groups)) << after;
}

class SnippetPlacesTest : public ::testing::TestWithParam<bool> { };

TEST_P(SnippetPlacesTest, EntriesSurviveGrowthAndErasuresInAnyOrder)
{
    // 1,791 entries: the table is as full as it gets (2,048 slots), so runs
    // are long and some wrap around its end.
    const auto groups = library(3, 597, GetParam());
    std::vector<Place> order;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t s = 0; s < groups[g].snippets.size(); ++s) {
            order.push_back(placeOf(g, s));
        }
    }
    const auto idAt = [&](Place place) { return groups[place.group].snippets[place.snippet].id; };
    SnippetPlaces places;
    // Filled from empty and emptied again in several shuffled orders: an
    // entry a removal left behind a hole is no longer found, so its own
    // removal fails.
    for (unsigned round = 0; round < 12; ++round) {
        for (const Place place : order) {
            ASSERT_TRUE(places.insert(idAt(place), place, groups).second);
        }
        expectEveryIdAtItsPlace(places, groups, "inserting, round " + std::to_string(round));
        // A second entry for an id keeps the first place.
        EXPECT_EQ(places.insert(idAt(placeOf(2, 5)), placeOf(0, 0), groups), std::make_pair(placeOf(2, 5), false));

        std::shuffle(order.begin(), order.end(), std::mt19937(round));
        for (std::size_t i = 0; i < order.size(); ++i) {
            ASSERT_TRUE(places.erase(idAt(order[i]), order[i])) << "round " << round << ", removal " << i;
            EXPECT_FALSE(places.erase(idAt(order[i]), order[i]));
            EXPECT_FALSE(places.find(idAt(order[i]), groups));
            if (i % 300 == 0) {
                for (std::size_t j = i + 1; j < order.size(); ++j) {
                    ASSERT_EQ(places.find(idAt(order[j]), groups), order[j]) << "round " << round;
                }
            }
        }
        EXPECT_EQ(places.size(), 0u);
    }
}

TEST_P(SnippetPlacesTest, SnippetsMovingUpKeepTheirEntries)
{
    auto groups = library(2, 400, GetParam());
    SnippetPlaces places;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t s = 0; s < groups[g].snippets.size(); ++s) {
            places.insert(groups[g].snippets[s].id, placeOf(g, s), groups);
        }
    }
    // As the store takes a snippet out: the group first, then the table.
    for (const std::size_t taken : {std::size_t{0}, std::size_t{200}, std::size_t{397}}) {
        auto& snippets = groups[1].snippets;
        const Uuid id = snippets[taken].id;
        snippets.erase(snippets.begin() + static_cast<std::ptrdiff_t>(taken));
        ASSERT_TRUE(places.erase(id, placeOf(1, taken)));
        for (std::size_t s = taken; s < snippets.size(); ++s) {
            places.moved(snippets[s].id, placeOf(1, s + 1), placeOf(1, s));
        }
        expectEveryIdAtItsPlace(places, groups, "taking out snippet " + std::to_string(taken));
        EXPECT_FALSE(places.find(id, groups));
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, SnippetPlacesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Counting" : "Random"; });

} // namespace
