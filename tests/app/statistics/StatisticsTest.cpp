// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "JsonRecords.h"
#include "SnippetBuilder.h"
#include "app/common/EngineWords.h"
#include "app/common/RecordFields.h"
#include "app/statistics/Statistics.h"
#include "core/TimeSaved.h"

using namespace typlark;
using app::Statistics;
using nlohmann::json;

namespace {

core::Date at(const char* iso)
{
    return *core::parseIso8601(iso);
}

// Start of the counted range; records before it are left out.
const core::Date since = at("2024-05-01T00:00:00Z");

// A record that counts as one inserted expansion; extra adds fields or overrides these.
json inserted(const char* ts, json extra = json::object())
{
    json r = {{"ts", ts}, {"kind", "expansion"}, {"message", "expanded"}, {"outcome", "inserted"}};
    r.update(extra);
    return r;
}

// A record with an outcome but no message, for outcomes other than inserted.
json outcome(const char* ts, const char* word)
{
    return {{"ts", ts}, {"kind", "expansion"}, {"outcome", word}};
}

// A snippet with a label derived from its abbreviation, a creation time and a use count; the
// second argument to used is left empty.
core::Snippet snippet(const char* abbreviation, const char* created, std::int64_t count = 0)
{
    return test::SnippetBuilder(abbreviation, "")
        .label(std::string("label ") + abbreviation)
        .created(at(created))
        .used(count, std::nullopt);
}

} // namespace

// With no records and no snippets every count is zero and the median is 0. Neither a busiest day
// nor a library start is reported, and the unused list stays hidden.
TEST(Statistics, EmptyInputGivesEmptyStatistics)
{
    const auto stats = Statistics::build(test::jsonRecords({}), {}, since);
    EXPECT_EQ(stats.expansions + stats.nearMisses + stats.failures + stats.charactersTyped, 0);
    EXPECT_TRUE(stats.days.empty() && stats.bySnippet.empty() && stats.unused.empty());
    EXPECT_EQ(stats.medianMilliseconds, 0);
    EXPECT_FALSE(stats.libraryStarted);
    EXPECT_FALSE(stats.showsUnused(at("2024-06-01T00:00:00Z")));
    EXPECT_FALSE(stats.busiestDay());
}

// Only expansion-kind records with a string timestamp at or after since count, and outcome picks
// the counter. Two inserts count here: the one a millisecond early, the numeric ts and the
// unreadable ts are dropped. Skipped, undo-inserted, a message-only record and a store record add
// nothing.
TEST(Statistics, WhichRecordsCount)
{
    const std::vector<json> entries = {
        inserted("2024-04-30T23:59:59.999Z"), // a millisecond before the range
        inserted("2024-05-01T00:00:00.000Z"), // exactly at its start
        inserted("2024-05-01T10:00:00Z"), // no fraction: counts the same
        outcome("2024-05-01T10:00:01.000Z", "near-miss"),
        outcome("2024-05-01T10:00:02.000Z", "failed"),
        outcome("2024-05-01T10:00:03.000Z", "skipped"),
        outcome("2024-05-01T10:00:04.000Z", "undo-inserted"),
        {{"ts", "2024-05-01T10:00:05.000Z"}, {"kind", "expansion"}, {"message", "latency bench started"}},
        {{"ts", "2024-05-01T10:00:06.000Z"}, {"kind", "store"}, {"outcome", "inserted"}},
        {{"ts", 1714557606}, {"kind", "expansion"}, {"outcome", "inserted"}},
        {{"ts", "yesterday"}, {"kind", "expansion"}, {"outcome", "inserted"}},
    };
    const auto stats = Statistics::build(test::jsonRecords(entries), {}, since);
    EXPECT_EQ(stats.expansions, 2);
    EXPECT_EQ(stats.nearMisses, 1);
    EXPECT_EQ(stats.failures, 1);
    ASSERT_EQ(stats.days.size(), 1u); // the near miss and the failure add no day
}

// Numbers are read leniently. Fractions truncate, strings and infinities count as absent, and huge
// values clamp to plus or minus maxCount. Only positive finite ms values become durations: 0, -3,
// "12" and infinity are dropped, leaving 10, 40, 30 and 20.
TEST(Statistics, LengthsDurationsAndDamagedNumbers)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<json> entries = {
        inserted("2024-05-01T10:00:00.000Z", {{"abbreviationLength", 2.9}, {"expansionLength", 12.9}, {"ms", 10}}),
        inserted("2024-05-01T10:00:01.000Z", {{"abbreviationLength", "4"}, {"expansionLength", 3}, {"ms", 40}}),
        inserted("2024-05-01T10:00:02.000Z", {{"ms", 30}}),
        inserted("2024-05-01T10:00:03.000Z", {{"ms", 20}, {"expansionLength", 1e300}}),
        inserted("2024-05-01T10:00:04.000Z", {{"ms", 0}}),
        inserted("2024-05-01T10:00:05.000Z", {{"ms", -3}, {"abbreviationLength", -1e300}}),
        inserted("2024-05-01T10:00:06.000Z", {{"ms", "12"}}),
        inserted("2024-05-01T10:00:07.000Z", {{"ms", inf}, {"expansionLength", inf}}),
    };
    const auto stats = Statistics::build(test::jsonRecords(entries), {}, since);
    EXPECT_EQ(stats.expansions, 8);
    constexpr auto max = app::RecordFields::maxCount;
    EXPECT_EQ(stats.charactersTyped, 2 - max); // 2.9 → 2, "4" absent, -1e300 clamped
    EXPECT_EQ(stats.charactersInserted, 12 + 3 + max); // 12.9 → 12, 1e300 clamped, ∞ absent
    // Durations 10, 40, 30 and 20: the upper middle one, never an average.
    EXPECT_EQ(stats.medianMilliseconds, 30);
    EXPECT_EQ(stats.slowestMilliseconds, 40);

    // With a single duration the median and the slowest are both that value, fraction kept.
    const auto one = Statistics::build(test::jsonRecords({inserted("2024-05-01T10:00:00.000Z", {{"ms", 12.5}})}), {},
                                       since);
    EXPECT_EQ(one.medianMilliseconds, 12.5);
    EXPECT_EQ(one.slowestMilliseconds, 12.5);
}

// Rows group by snippetID, app and strategy, each with a count and the summed expansion length.
// The snippet row shows the newest record's label, new rather than old, and an empty label shows
// as Untitled. A record without snippetID, an empty app and the strategy none add no row. Three of
// the four records share a day, the busiest.
TEST(Statistics, RowsBySnippetAppAndEngine)
{
    const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    const std::vector<json> entries = {
        inserted("2024-05-01T10:00:00.000Z",
                 {{"snippetID", id},
                  {"label", "old"},
                  {"app", "org.gnome.gedit"},
                  {"strategy", "KeyEvents"},
                  {"expansionLength", 10}}),
        inserted("2024-05-02T10:00:00.000Z",
                 {{"snippetID", id},
                  {"label", "new"},
                  {"app", "org.gnome.gedit"},
                  {"strategy", "Pasteboard"},
                  {"expansionLength", 5}}),
        inserted("2024-05-02T11:00:00.000Z",
                 {{"snippetID", "OTHER"}, {"label", ""}, {"app", ""}, {"strategy", "none"}, {"expansionLength", 1}}),
        inserted("2024-05-02T12:00:00.000Z", {{"app", "debian-xterm"}, {"strategy", "KeyEvents"}}),
    };
    const auto stats = Statistics::build(test::jsonRecords(entries), {}, since);
    EXPECT_EQ(stats.expansions, 4);
    const std::vector<Statistics::Row> snippets = {{id, "new", 2, 15}, {"OTHER", "Untitled", 1, 1}};
    EXPECT_EQ(stats.bySnippet, snippets);
    const std::vector<Statistics::Row> apps = {{"org.gnome.gedit", "org.gnome.gedit", 2, 15},
                                               {"debian-xterm", "debian-xterm", 1, 0}};
    EXPECT_EQ(stats.byApp, apps); // the empty app adds no row
    const std::vector<Statistics::Row> engines = {{"KeyEvents", "KeyEvents", 2, 10},
                                                  {"Pasteboard", "Pasteboard", 1, 5}};
    EXPECT_EQ(stats.byStrategy, engines); // "none" adds no row
    ASSERT_EQ(stats.days.size(), 2u);
    EXPECT_EQ(stats.busiestDay()->second, 3);
}

// The unused list keeps snippets that have an abbreviation, no use count and no inserted record in
// range, oldest created first. libraryStarted is the earliest creation among all snippets,
// including the one without an abbreviation.
TEST(Statistics, NeverUsedSnippetsAndWhenTheyShow)
{
    auto fired = snippet("fired", "2024-04-01T00:00:00Z");
    auto counted = snippet("counted", "2024-03-01T00:00:00Z", 3);
    auto noAbbreviation = snippet("", "2024-02-01T00:00:00Z");
    auto newer = snippet("newer", "2024-04-20T00:00:00Z");
    auto older = snippet("older", "2024-04-10T00:00:00Z");
    const std::vector<json> entries = {inserted("2024-05-01T10:00:00.000Z", {{"snippetID", fired.id.toString()}})};
    const auto stats = Statistics::build(test::jsonRecords(entries), {fired, counted, noAbbreviation, newer, older},
                                         since);
    ASSERT_EQ(stats.unused.size(), 2u);
    EXPECT_EQ(stats.unused[0].abbreviation, "older");
    EXPECT_EQ(stats.unused[1].abbreviation, "newer");
    EXPECT_EQ(stats.libraryStarted, at("2024-02-01T00:00:00Z"));

    // showsUnused needs at least 7 days since libraryStarted: 2024-05-01 12:00 plus 7 days is
    // 2024-05-08 12:00, which shows, while a day earlier does not.
    Statistics started;
    started.libraryStarted = at("2024-05-01T12:00:00Z");
    EXPECT_TRUE(started.showsUnused(at("2024-05-08T12:00:00Z"))); // 7 days
    EXPECT_FALSE(started.showsUnused(at("2024-05-07T12:00:00Z"))); // 6 days
}

// word maps the three known engine names to user-facing words and returns any other name
// unchanged, including none and the empty string.
TEST(Statistics, EngineWordsAndTimeSaved)
{
    EXPECT_EQ(app::EngineWords::word("AXReplace"), "Swap in place");
    EXPECT_EQ(app::EngineWords::word("KeyEvents"), "Type it out");
    EXPECT_EQ(app::EngineWords::word("Pasteboard"), "Paste");
    EXPECT_EQ(app::EngineWords::word("none"), "none");
    EXPECT_EQ(app::EngineWords::word(""), "");
    // 1000 characters at 40 words a minute.
    EXPECT_EQ(core::TimeSaved::words(core::TimeSaved::minutes(1000, 40)), "5 min");
}
