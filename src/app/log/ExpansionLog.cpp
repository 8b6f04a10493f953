// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExpansionLog.h"

#include <algorithm>
#include <unordered_map>

#include "app/common/EngineWords.h"
#include "app/common/LocalDays.h"
#include "app/common/LocaleFormat.h"
#include "app/common/LogRange.h"
#include "core/Unicode.h"

namespace typlark::app {

ExpansionLog::ExpansionLog(AppNamer appName)
    : m_appName(std::move(appName))
{
}

std::int64_t ExpansionLog::days(std::int64_t retention) const
{
    return LogRange::covered(range, retention);
}

void ExpansionLog::reload(const RecordSource& records, std::int64_t retention, core::Date now)
{
    const core::Date start = LogRange::since(days(retention), now);
    std::deque<Row> rows;
    // Text ids and app names are rebuilt on every reload, so no id from an earlier load stays
    // valid.
    m_texts.clear();
    m_appNames.clear();
    // Worked out once per outcome and engine.
    std::unordered_map<std::uint64_t, LogTexts::Id> words;
    if (records) {
        records(start, [&](const core::FlightFields& record) {
            const auto view = LogEntryView::fromRecord(record, start);
            // Records that fromRecord rejects are passed over, and returning true keeps the
            // enumeration going.
            if (!view) {
                return true;
            }
            Row row;
            row.at = view->at;
            row.length = view->length;
            row.label = m_texts.add(view->label);
            row.app = m_texts.add(view->app);
            // Indexed by the app's text id, grown with none as needed. For example, app id 7 with
            // a size of 3 resizes the vector to 8.
            if (m_appNames.size() <= row.app) {
                m_appNames.resize(row.app + 1, LogTexts::none);
            }
            // The namer runs once per distinct app in each reload, not once per row.
            if (m_appNames[row.app] == LogTexts::none) {
                m_appNames[row.app] = m_texts.add(m_appName(std::string(view->app)));
            }
            row.strategy = m_texts.add(view->strategy);
            row.outcome = m_texts.add(view->outcome);
            // Outcome id in the high 32 bits, strategy id in the low 32 bits. For example, 3 and 5
            // give 0x0000000300000005, which stays distinct per pair while both ids fit in 32
            // bits.
            const auto pair = std::uint64_t{row.outcome} << 32 | row.strategy;
            auto word = words.find(pair);
            if (word == words.end()) {
                LogEntry entry;
                entry.outcome = std::string(view->outcome);
                entry.strategy = std::string(view->strategy);
                word = words.emplace(pair, m_texts.add(outcomeWord(entry))).first;
            }
            row.word = word->second;
            // A pressed entry that fires gets its reason from reasonText(); otherwise any stored
            // reason is kept.
            if (view->pressed && view->fires) {
                row.reason = m_texts.add(*view->reasonText());
            } else if (view->reason) {
                row.reason = m_texts.add(*view->reason);
            }
            if (view->snippetID) {
                row.snippetID = m_texts.add(*view->snippetID);
            }
            rows.push_back(row);
            return true;
        });
    }
    // The records come newest first, so this is nearly always in order
    // already; a clock set back leaves a few out of place. Equal times run
    // in reverse log order now, and are turned back.
    const auto newerFirst = [](const Row& a, const Row& b) { return a.at > b.at; };
    // The sort runs only when the order is broken. It is stable, so equal times keep their arrival
    // order for the reversal below.
    if (!std::is_sorted(rows.begin(), rows.end(), newerFirst)) {
        std::stable_sort(rows.begin(), rows.end(), newerFirst);
    }
    // For example, three records at the same time, logged a, b, c, arrive c, b, a and are turned
    // back to a, b, c.
    for (auto run = rows.begin(); run != rows.end();) {
        const auto next = std::find_if(run, rows.end(), [&](const Row& r) { return r.at != run->at; });
        std::reverse(run, next);
        run = next;
    }
    m_rows = std::move(rows);
    // A fresh base on each reload gives entries of the new load identities that differ from those
    // of the last one.
    m_idBase = core::Uuid::random();
}

LogEntry ExpansionLog::entry(std::size_t i) const
{
    // at() throws std::out_of_range when i is not below size().
    const Row& row = m_rows.at(i);
    LogEntry entry;
    auto id = m_idBase.bytes();
    // Adds i + 1 to the base, big-endian.
    std::uint64_t carry = static_cast<std::uint64_t>(i) + 1;
    // Walks from the last byte towards the first and stops once the carry is spent. For example, a
    // last byte of 0xFF with i = 0 becomes 0x00 and carries 1 into the byte before it.
    for (std::size_t b = id.size(); b-- > 0 && carry != 0;) {
        carry += id[b];
        id[b] = static_cast<std::uint8_t>(carry & 0xff);
        carry >>= 8;
    }
    entry.id = core::Uuid(id);
    entry.at = row.at;
    entry.label = m_texts.text(row.label);
    entry.app = m_texts.text(row.app);
    entry.strategy = m_texts.text(row.strategy);
    entry.outcome = m_texts.text(row.outcome);
    if (row.reason != LogTexts::none) {
        entry.reason = m_texts.text(row.reason);
    }
    entry.length = row.length;
    if (row.snippetID != LogTexts::none) {
        // The snippet id is kept as text and parsed back on each call.
        entry.snippetID = core::Uuid::fromString(m_texts.text(row.snippetID));
    }
    return entry;
}

std::vector<std::size_t> ExpansionLog::visible() const
{
    // An empty needle turns the text filter off, and holds is then left empty and never indexed.
    const std::string needle = LogTexts::lowered(search);
    // Each distinct text is looked in once, not once per entry.
    const std::vector<bool> holds = needle.empty() ? std::vector<bool>() : m_texts.holding(needle);
    const auto inserted = m_texts.find("inserted");
    const auto undone = m_texts.find("undone");
    std::vector<std::size_t> out;
    out.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        // With the skip switch off, only inserted and undone entries remain.
        if (!showSkipped && row.outcome != inserted && row.outcome != undone) {
            continue;
        }
        // An entry passes when any of these holds the needle: its label, the app's display name,
        // the app id, the outcome, the outcome word, or the reason. The strategy and the snippet
        // id are not searched.
        if (!needle.empty() && !holds[row.label] && !holds[m_appNames[row.app]] && !holds[row.app]
            && !holds[row.outcome] && !holds[row.word] && (row.reason == LogTexts::none || !holds[row.reason])) {
            continue;
        }
        out.push_back(i);
    }
    return out;
}

std::vector<ExpansionLog::DayGroup> ExpansionLog::groups(const std::vector<std::size_t>& visible) const
{
    // Entries run newest first, so each day's rows are one run.
    std::vector<DayGroup> out;
    DayKeyer keyer;
    for (std::size_t n = 0; n < visible.size(); ++n) {
        const core::Date day = keyer.startOfDay(m_rows[visible[n]].at);
        // A new group starts whenever the day changes. first is a position in visible, not a row
        // index: visible [4, 9, 12] on days D1, D1, D2 gives {D1, 0, 2} and {D2, 2, 1}.
        if (out.empty() || out.back().day != day) {
            out.push_back({day, n, 0});
        }
        ++out.back().count;
    }
    return out;
}

std::string ExpansionLog::dayTitle(core::Date day, core::Date now, const LocaleFormat& format)
{
    const core::Date today = LocalDays::startOfDay(now);
    const core::Date start = LocalDays::startOfDay(day);
    // Both sides are compared as local day starts, so any time on a day matches that day.
    if (start == today) {
        return "TODAY";
    }
    if (start == LocalDays::addDays(today, -1)) {
        return "YESTERDAY";
    }
    return core::unicode::uppercased(format.weekdayDate(day));
}

std::optional<std::string> ExpansionLog::singleKey(const core::Terminators& t)
{
    // Any custom terminator rules out a single key.
    if (!t.custom.empty()) {
        return std::nullopt;
    }
    // A name is given only when exactly one of tab, space and newline is set and punctuation is
    // off. Space alone gives "Space", space with newline gives none, and nothing set at all gives
    // none.
    if (t.tab) {
        return !t.space && !t.newline && !t.punctuation ? std::optional<std::string>("Tab") : std::nullopt;
    }
    if (t.space) {
        return !t.newline && !t.punctuation ? std::optional<std::string>("Space") : std::nullopt;
    }
    return t.newline && !t.punctuation ? std::optional<std::string>("Return") : std::nullopt;
}

PillTone ExpansionLog::pillTone(const LogEntry& entry)
{
    if (entry.outcome == "inserted") {
        return PillTone::success;
    }
    if (entry.outcome == "undone") {
        return PillTone::info;
    }
    if (entry.outcome == "skipped") {
        return PillTone::neutral;
    }
    if (entry.outcome == "near-miss") {
        return PillTone::warn;
    }
    // Any outcome not named above is shown as danger.
    return PillTone::danger;
}

std::string ExpansionLog::pillHelp(const LogEntry& entry)
{
    std::vector<std::string> lines;
    // The engine line appears only for inserted entries with a strategy. The lines are joined by
    // newlines, and the result is empty when neither line applies.
    if (entry.outcome == "inserted" && !entry.strategy.empty()) {
        lines.push_back("Engine: " + entry.strategy);
    }
    if (entry.reason) {
        lines.push_back(*entry.reason);
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += (i == 0 ? "" : "\n") + lines[i];
    }
    return out;
}

std::string ExpansionLog::outcomeWord(const LogEntry& entry)
{
    if (entry.outcome == "inserted") {
        // An inserted entry is worded by its engine, a near-miss as "did not fire", and any other
        // outcome by its own text.
        return EngineWords::word(entry.strategy);
    }
    if (entry.outcome == "near-miss") {
        return "did not fire";
    }
    return entry.outcome;
}

} // namespace typlark::app
