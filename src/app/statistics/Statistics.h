// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/RecordFields.h"
#include "core/Date.h"
#include "core/Snippet.h"

namespace typlark::app {

// What expansion did over a range of days, summed from the flight log's
// expansion records in one pass. A default value is the empty statistics.
struct Statistics {
    struct Row {
        std::string key;
        std::string label;
        std::int64_t count = 0;
        std::int64_t characters = 0;

        bool operator==(const Row&) const = default;
    };

    std::int64_t expansions = 0;
    std::int64_t nearMisses = 0;
    std::int64_t failures = 0;
    std::int64_t charactersTyped = 0;
    std::int64_t charactersInserted = 0;
    // Local start of day → inserted records that day; quiet days have no key.
    std::map<core::Date, std::int64_t> days;
    // Highest count first; equal counts by key, so the order is fixed.
    std::vector<Row> bySnippet;
    std::vector<Row> byApp;
    std::vector<Row> byStrategy;
    double medianMilliseconds = 0;
    double slowestMilliseconds = 0;
    // Snippets with an abbreviation that never fired, oldest first.
    std::vector<core::Snippet> unused;
    std::optional<core::Date> libraryStarted;

    // Sums the records from `since` on, in any order. A record stamped with
    // or without fractional seconds counts the same.
    static Statistics build(const RecordSource& records, const std::vector<core::Snippet>& snippets, core::Date since);

    // Whether the oldest snippet is at least 7 calendar days old.
    bool showsUnused(core::Date now) const;
    // The day with the most expansions (the earliest of equals).
    std::optional<std::pair<core::Date, std::int64_t>> busiestDay() const;
};

} // namespace typlark::app
