// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LogEntry.h"
#include "LogTexts.h"
#include "app/common/RecordFields.h"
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

    // One day's run of the visible entries: visible[first] to
    // visible[first + count - 1], newest first.
    struct DayGroup {
        core::Date day{};
        std::size_t first = 0;
        std::size_t count = 0;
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
    // How many entries the covered days hold.
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    // Entry `i` (below size()), newest first; made when asked, so only the
    // rows on screen are ever built.
    LogEntry entry(std::size_t i) const;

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
    // An entry as loaded: its texts by number. A month is a hundred
    // thousand of them, and every fresh page of memory costs, so they are
    // small and kept in chunks that are never copied as the load grows.
    struct Row {
        core::Date at{};
        std::int64_t length = 0;
        LogTexts::Id label = LogTexts::none;
        LogTexts::Id app = LogTexts::none;
        LogTexts::Id strategy = LogTexts::none;
        LogTexts::Id outcome = LogTexts::none;
        // outcomeWord() of the entry.
        LogTexts::Id word = LogTexts::none;
        LogTexts::Id reason = LogTexts::none;
        LogTexts::Id snippetID = LogTexts::none;
    };

    AppNamer m_appName;
    LogTexts m_texts;
    // Per text that is an application id: its display name's text.
    std::vector<LogTexts::Id> m_appNames;
    std::deque<Row> m_rows;
    // Entry i's identity is this plus i + 1: a random draw per entry costs
    // more than the rest of the entry.
    core::Uuid m_idBase;
};

} // namespace typlark::app
