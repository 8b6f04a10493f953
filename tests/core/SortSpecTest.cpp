// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "SnippetBuilder.h"
#include "core/SnippetGroup.h"
#include "core/SortSpec.h"
#include "core/TimeSaved.h"

using namespace typlark::core;
using namespace std::chrono_literals;

namespace {

// A fixed instant, so last-use cases can compare against known offsets such as kT0 + 1h; the
// dereference relies on this literal parsing.
const Date kT0 = *parseIso8601("2025-03-05T14:07:09Z");

// Fills only the fields the sort keys read (label, use count and last use, abbreviation) and
// leaves the content empty.
Snippet snippet(std::string label, std::int64_t count = 0, std::optional<Date> lastUsed = std::nullopt,
                std::string abbreviation = "")
{
    return typlark::test::SnippetBuilder(std::move(abbreviation), "").label(std::move(label)).used(count, lastUsed);
}

// Labels joined, with the notes telling equal labels apart.
std::string order(const std::vector<Snippet>& snippets)
{
    std::string out;
    for (const auto& s : snippets) {
        // Nothing is written before the first entry, so the result has no leading space; the notes
        // are appended straight after the label, so label b with notes 1 reads b1.
        out += (out.empty() ? "" : " ") + s.label + s.notes().get();
    }
    return out;
}

// Joins only the names, since the group names in these cases are all distinct.
std::string order(const std::vector<SnippetGroup>& groups)
{
    std::string out;
    for (const auto& g : groups) {
        out += (out.empty() ? "" : " ") + g.name;
    }
    return out;
}

} // namespace

// b1 and b2 share label and count and differ only in their notes, so their order in the output
// shows whether ties keep the input order.
TEST(SortSpec, SnippetOrder)
{
    Snippet b1 = snippet("b", 5);
    b1.rare().notes = "1";
    Snippet b2 = snippet("b", 5);
    b2.rare().notes = "2";
    const std::vector<Snippet> byCount{snippet("c", 5), b1, snippet("a", 9), b2, snippet("d", 1)};

    struct Case {
        SortSpec by;
        std::vector<Snippet> input;
        const char* expected;
    };
    // The name cases show that numbers inside labels compare by value (Item 2 before Item 10) and
    // that letters ignore case (apple before Banana); never-used snippets rank as oldest, so they
    // come first ascending and last descending.
    const Case cases[] = {
        // Equal counts by label A to Z, equal labels in input order, whatever the direction.
        {{SortKey::used, false}, byCount, "a b1 b2 c d"},
        {{SortKey::used, true}, byCount, "d b1 b2 c a"},
        {{SortKey::name, true},
         {snippet("Item 10"), snippet("Item 2"), snippet("Banana"), snippet("apple")},
         "apple Banana Item 2 Item 10"},
        {{SortKey::name, false},
         {snippet("Item 10"), snippet("Item 2"), snippet("Banana"), snippet("apple")},
         "Item 10 Item 2 Banana apple"},
        {{SortKey::lastUsed, true},
         {snippet("used", 1, kT0), snippet("never"), snippet("recent", 1, kT0 + 1h)},
         "never used recent"},
        {{SortKey::lastUsed, false},
         {snippet("used", 1, kT0), snippet("never"), snippet("recent", 1, kT0 + 1h)},
         "recent used never"},
        {{SortKey::abbreviation, true}, {snippet("x", 0, {}, "zz"), snippet("y", 0, {}, "aa")}, "y x"},
    };
    for (const auto& c : cases) {
        // The key and direction are streamed so that a failure shows which row failed, since
        // several rows share a key.
        EXPECT_EQ(order(c.by.sorted(c.input)), c.expected) << toRaw(c.by.key) << c.by.ascending;
    }

    // Empty labels come together, first when ascending, in their input order.
    Snippet e1 = snippet("");
    e1.rare().notes = "e1";
    Snippet e2 = snippet("");
    e2.rare().notes = "e2";
    EXPECT_EQ(order(SortSpec{SortKey::name, true}.sorted({snippet("a"), e1, snippet("b"), e2})), "e1 e2 a b");
}

// The snippets decide group order: Code's count of 10 outranks Mail's 3 and 4, and Empty has none;
// a group with no use sorts as oldest; for the abbreviation key the prefix counts, so the empty
// prefix leads and "," comes before ";;".
TEST(SortSpec, GroupOrder)
{
    // Sets only the name, prefix and snippets, the fields these sort keys read.
    const auto group = [](std::string name, std::string prefix, std::vector<Snippet> snippets) {
        SnippetGroup g;
        g.name = std::move(name);
        g.prefix = std::move(prefix);
        g.snippets = std::move(snippets);
        return g;
    };
    const std::vector<SnippetGroup> groups{
        group("Mail", ";;", {snippet("a", 3, kT0), snippet("b", 4)}),
        group("Empty", "", {}),
        group("Code", ",", {snippet("c", 10, kT0 + 1h)}),
    };
    EXPECT_EQ(order(SortSpec{SortKey::used, false}.sorted(groups)), "Code Mail Empty");
    EXPECT_EQ(order(SortSpec{SortKey::lastUsed, true}.sorted(groups)), "Empty Mail Code");
    EXPECT_EQ(order(SortSpec{SortKey::abbreviation, true}.sorted(groups)), "Empty Code Mail");
    EXPECT_EQ(order(SortSpec{SortKey::name, true}.sorted(groups)), "Code Empty Mail");
}

TEST(SortSpec, VocabularyAndJson)
{
    // Flipping the standard spec gives name descending, so the standard spec is name ascending,
    // and flipping twice restores it.
    EXPECT_EQ(SortSpec::standard().flipped(), (SortSpec{SortKey::name, false}));
    EXPECT_EQ(SortSpec::standard().flipped().flipped(), SortSpec::standard());
    EXPECT_EQ(directionWord(SortKey::lastUsed, false), "Just Used First");
    EXPECT_EQ(directionWord(SortKey::created, true), "Oldest First");
    EXPECT_TRUE(isDate(SortKey::lastUsed));
    EXPECT_FALSE(isDate(SortKey::used));
    // Counts start with the largest value, while abbreviations start A to Z.
    EXPECT_FALSE(defaultAscending(SortKey::used));
    EXPECT_TRUE(defaultAscending(SortKey::abbreviation));

    const SortSpec modifiedNewestFirst{SortKey::modified, false};
    EXPECT_EQ(modifiedNewestFirst.toJson(), (nlohmann::json{{"key", "modified"}, {"ascending", false}}));
    EXPECT_EQ(*SortSpec::fromJson(modifiedNewestFirst.toJson()), modifiedNewestFirst);
    // A JSON object without "ascending" is rejected rather than given a default direction.
    EXPECT_FALSE(SortSpec::fromJson(nlohmann::json{{"key", "modified"}}).ok());
}

TEST(TimeSaved, MinutesAndWords)
{
    // A zero in either argument, or a negative first argument, gives 0 minutes.
    EXPECT_DOUBLE_EQ(TimeSaved::minutes(400, 40), 2.0);
    EXPECT_DOUBLE_EQ(TimeSaved::minutes(0, 40), 0.0);
    EXPECT_DOUBLE_EQ(TimeSaved::minutes(400, 0), 0.0);
    EXPECT_DOUBLE_EQ(TimeSaved::minutes(-5, 40), 0.0);

    struct Case {
        double minutes;
        const char* words;
    };
    // Values are rounded to whole minutes: 0.5 becomes 1 min, 59.5 becomes 60 and so reads 1 hr,
    // and 1500.2 becomes 1500, which is 25 hr exactly, so no minutes are shown; negative values
    // read as under a minute, and a huge value comes out as a fixed hour count.
    const Case cases[] = {
        {0.4, "Under a minute"}, {0.5, "1 min"},     {59.4, "59 min"},
        {59.5, "1 hr"},          {61, "1 hr 1 min"}, {120, "2 hr"},
        {-3, "Under a minute"},  {1500.2, "25 hr"},  {1e300, "150000000000000 hr"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeSaved::words(c.minutes), c.words) << c.minutes;
    }
}
