// SPDX-License-Identifier: GPL-3.0-or-later
#include "Statistics.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "app/common/LocalDays.h"
#include "app/common/RecordFields.h"

namespace typlark::app {

namespace {

// Looks rows up by a view into the record, so no key is copied until a row
// is new.
struct KeyHash {
    using is_transparent = void;
    // Together with std::equal_to<> on the map, is_transparent lets find() take a string_view
    // without building a std::string.
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
// A row being summed, and the time of the record its label came from: the
// newest record's label names the row, whatever order the records come in.
struct Tally {
    Statistics::Row row;
    std::optional<core::Date> labelledAt;
};
using Rows = std::unordered_map<std::string, Tally, KeyHash, std::equal_to<>>;

// On first sight of a key, makes a row whose key and label are both that key, with zero totals.
// Later calls return the same tally for further summing.
Tally& rowFor(Rows& rows, std::string_view key)
{
    auto found = rows.find(key);
    if (found == rows.end()) {
        found = rows.emplace(std::string(key), Tally{{std::string(key), std::string(key), 0, 0}, std::nullopt}).first;
    }
    return found->second;
}

// Takes the map by rvalue and moves each row out, so the map is left hollow. The sort puts higher
// counts first; for equal counts of 3, key "a" comes before "b".
std::vector<Statistics::Row> ranked(Rows&& rows)
{
    std::vector<Statistics::Row> list;
    list.reserve(rows.size());
    for (auto& [key, tally] : rows) {
        list.push_back(std::move(tally.row));
    }
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.count != b.count ? a.count > b.count : a.key < b.key; });
    return list;
}

bool nonEmpty(const std::optional<std::string_view>& text)
{
    return text && !text->empty();
}

} // namespace

Statistics Statistics::build(const RecordSource& records, const std::vector<core::Snippet>& snippets, core::Date since)
{
    Statistics stats;
    Rows bySnippet;
    Rows byApp;
    Rows byStrategy;
    std::vector<double> durations;
    DayKeyer days;

    // Called once per record, and it always returns true, so reading never stops early. Records
    // that are not expansions, are older than since, or have no outcome are skipped.
    const auto add = [&](const core::FlightFields& entry) {
        if (RecordFields::text(entry, "kind") != std::optional<std::string_view>("expansion")) {
            return true;
        }
        const auto at = RecordFields::timestamp(entry);
        if (!at || *at < since) {
            return true;
        }
        const auto outcome = RecordFields::text(entry, "outcome");
        if (!outcome) {
            return true;
        }
        // Near-misses and failures only add to their own totals. Only "inserted" records feed the
        // character sums, the days, the durations and the rows, and every other outcome is
        // ignored.
        if (*outcome == "near-miss") {
            ++stats.nearMisses;
            return true;
        }
        if (*outcome == "failed") {
            ++stats.failures;
            return true;
        }
        if (*outcome != "inserted") {
            return true;
        }
        ++stats.expansions;
        // A missing length counts as 0 characters, but the record still counts as an expansion.
        const std::int64_t typed = RecordFields::count(entry, "abbreviationLength").value_or(0);
        const std::int64_t inserted = RecordFields::count(entry, "expansionLength").value_or(0);
        stats.charactersTyped += typed;
        stats.charactersInserted += inserted;
        // Only positive durations are kept, so records without a time do not pull the median down.
        if (const auto ms = RecordFields::milliseconds(entry, "ms"); ms && *ms > 0) {
            durations.push_back(*ms);
        }
        // Keys by local start of day, so records at 09:00 and 21:00 on the same local day add to
        // the same entry.
        ++stats.days[days.startOfDay(*at)];

        if (const auto id = RecordFields::text(entry, "snippetID"); nonEmpty(id)) {
            auto& tally = rowFor(bySnippet, *id);
            tally.row.count += 1;
            tally.row.characters += inserted;
            // Equal times: the later record in the log, which comes first
            // when the log is read newest first.
            if (!tally.labelledAt || *at > *tally.labelledAt) {
                const auto label = RecordFields::text(entry, "label");
                // A missing or empty label shows as "Untitled", while the row's key stays the
                // snippet id.
                tally.row.label = nonEmpty(label) ? std::string(*label) : "Untitled";
                tally.labelledAt = *at;
            }
        }
        // Records without an app, or with an empty one, count toward the totals but add no app
        // row.
        if (const auto app = RecordFields::text(entry, "app"); nonEmpty(app)) {
            auto& row = rowFor(byApp, *app).row;
            row.count += 1;
            row.characters += inserted;
        }
        // The "none" strategy never gets a row of its own.
        if (const auto strategy = RecordFields::text(entry, "strategy"); nonEmpty(strategy) && *strategy != "none") {
            auto& row = rowFor(byStrategy, *strategy).row;
            row.count += 1;
            row.characters += inserted;
        }
        return true;
    };
    // With no record source, the result keeps every total at zero, but the snippet pass below
    // still runs.
    if (records) {
        records(since, add);
    }

    // Copies the snippet keys before ranked() moves the map out. The unused check below consults
    // this set.
    std::set<std::string, std::less<>> bySnippetUsed;
    for (const auto& [key, row] : bySnippet) {
        bySnippetUsed.insert(key);
    }
    stats.bySnippet = ranked(std::move(bySnippet));
    stats.byApp = ranked(std::move(byApp));
    stats.byStrategy = ranked(std::move(byStrategy));

    std::sort(durations.begin(), durations.end());
    if (!durations.empty()) {
        // Takes the upper middle for an even count, without averaging: durations 10, 20, 30, 40
        // give index 2, which is 30.
        stats.medianMilliseconds = durations[durations.size() / 2];
        stats.slowestMilliseconds = durations.back();
    }

    for (const auto& snippet : snippets) {
        // libraryStarted is the earliest createdAt over all snippets, used or not.
        if (!stats.libraryStarted || snippet.createdAt < *stats.libraryStarted) {
            stats.libraryStarted = snippet.createdAt;
        }
        // A snippet with a row in range has fired.
        if (snippet.expansionCount() == 0 && !snippet.abbreviation.empty()
            && !bySnippetUsed.contains(snippet.id.toString())) {
            stats.unused.push_back(snippet);
        }
    }
    // The stable sort keeps the snippets' given order among equal creation times.
    std::stable_sort(stats.unused.begin(), stats.unused.end(),
                     [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
    return stats;
}

bool Statistics::showsUnused(core::Date now) const
{
    if (!libraryStarted) {
        return false;
    }
    // Seven calendar days back from this moment, not 7 × 24 hours.
    const core::Date day = LocalDays::startOfDay(now);
    // Keeps the time of day: 15:30 on the 10th gives 15:30 on the 3rd, even across a
    // daylight-saving change where subtracting 168 hours would land an hour off.
    const core::Date weekAgo = LocalDays::addDays(day, -7) + (now - day);
    return *libraryStarted <= weekAgo;
}

std::optional<std::pair<core::Date, std::int64_t>> Statistics::busiestDay() const
{
    std::optional<std::pair<core::Date, std::int64_t>> best;
    for (const auto& [day, count] : days) {
        // The map iterates dates in ascending order, and the strict comparison keeps the first of
        // equal counts, which is the earliest day.
        if (!best || count > best->second) {
            best = {day, count};
        }
    }
    return best;
}

} // namespace typlark::app
