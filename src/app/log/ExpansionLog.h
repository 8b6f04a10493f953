// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LogEntry.h"
#include "app/statistics/RecordFields.h"
#include "core/Date.h"
#include "core/Terminators.h"

namespace typlark::app {

class LocaleFormat;

// The colour family of an entry's status pill.
enum class PillTone { neutral, info, success, danger, warn };

// The expansion log's model: the entries of the picked range, the filter,
// and the wording of rows and groups. No widgets; the window redraws from it.
class ExpansionLog {
public:
    // Application id → display name (the id itself when nothing is known).
    using AppNamer = std::function<std::string(const std::string&)>;

    struct DayGroup {
        core::Date day{};
        // Indices into entries(), newest first.
        std::vector<std::size_t> rows;
    };

    explicit ExpansionLog(AppNamer appName);

    // The view state; changing it never reloads.
    int range = 1;
    std::string search;
    bool showSkipped = true;

    // The days covered: the range, shortened by the log's retention.
    std::int64_t days(std::int64_t retention) const;
    // Replaces the entries with those of the covered days, newest first
    // (records of equal time keep their log order).
    void reload(const RecordSource& records, std::int64_t retention, core::Date now);
    const std::vector<LogEntry>& entries() const { return m_entries; }

    // Indices of the entries that pass the skip switch and the search text.
    std::vector<std::size_t> visible() const;
    // The visible entries grouped by local calendar day, newest day first.
    std::vector<DayGroup> groups(const std::vector<std::size_t>& visible) const;
    std::vector<DayGroup> groups() const { return groups(visible()); }

    std::string appName(const std::string& app) const { return m_appName(app); }

    // "TODAY", "YESTERDAY", else the weekday date upper-cased.
    static std::string dayTitle(core::Date day, core::Date now, const LocaleFormat& format);
    // The one key that ends an abbreviation, when there is exactly one.
    static std::optional<std::string> singleKey(const core::Terminators& terminators);
    static PillTone pillTone(const LogEntry& entry);
    static std::string pillHelp(const LogEntry& entry);
    static std::string outcomeWord(const LogEntry& entry);

private:
    AppNamer m_appName;
    std::vector<LogEntry> m_entries;
    // Per entry: its local start of day, and the lower-cased texts the
    // search looks in, joined by a separator no typed needle holds.
    std::vector<core::Date> m_days;
    // All of them in one string (a reload makes a hundred thousand); entry
    // i's texts start at m_haystackStarts[i] and end where the next begin.
    std::string m_haystack;
    std::vector<std::size_t> m_haystackStarts;
};

} // namespace typlark::app
