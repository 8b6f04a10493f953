// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExpansionLog.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "app/statistics/EngineWords.h"
#include "app/statistics/LocalDays.h"
#include "app/statistics/LocaleFormat.h"
#include "app/statistics/LogRange.h"
#include "core/Unicode.h"

namespace typlark::app {

namespace {

// Between the searched texts of one entry, so a needle never matches across
// two of them; a typed filter cannot hold it.
constexpr char separator = '\x1f';

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Appends the text lower-cased: ASCII by hand, the rest through ICU. Nearly
// every log line is plain ASCII, and a reload lower-cases every line.
void appendLowered(std::string& out, std::string_view text)
{
    if (!isAscii(text)) {
        out += core::unicode::lowercased(std::string(text));
        return;
    }
    for (const char c : text) {
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

std::string lowered(std::string_view text)
{
    std::string out;
    appendLowered(out, text);
    return out;
}

} // namespace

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
    // The last load's room: a reload mostly finds the same entries again.
    std::vector<LogEntry> entries = std::move(m_entries);
    entries.clear();
    if (records) {
        records(start, [&](const core::FlightFields& record) {
            if (auto entry = LogEntry::fromRecord(record, start)) {
                entries.push_back(std::move(*entry));
            }
            return true;
        });
    }
    // The records come newest first, so this is nearly always in order
    // already; a clock set back leaves a few out of place. Equal times run
    // in reverse log order now, and are turned back.
    const auto newerFirst = [](const LogEntry& a, const LogEntry& b) { return a.at > b.at; };
    if (!std::is_sorted(entries.begin(), entries.end(), newerFirst)) {
        std::stable_sort(entries.begin(), entries.end(), newerFirst);
    }
    for (auto run = entries.begin(); run != entries.end();) {
        const auto next = std::find_if(run, entries.end(), [&](const LogEntry& e) { return e.at != run->at; });
        std::reverse(run, next);
        run = next;
    }
    // Identities from one random base, one apart: a random draw per entry
    // costs more than the rest of the entry.
    auto id = core::Uuid::random().bytes();
    for (auto& entry : entries) {
        for (std::size_t i = id.size(); i-- > 0 && ++id[i] == 0;) { }
        entry.id = core::Uuid(id);
    }
    m_entries = std::move(entries);

    m_days.clear();
    m_haystack.clear();
    m_haystackStarts.clear();
    m_days.reserve(m_entries.size());
    m_haystackStarts.reserve(m_entries.size() + 1);
    DayKeyer keyer;
    // One lookup and one lower-casing per application, and the haystack's
    // size ahead (lower-casing ASCII keeps it): a month's worth is megabytes,
    // not to be copied as it grows.
    std::map<std::string, std::string, std::less<>> names;
    std::size_t size = 0;
    for (const auto& entry : m_entries) {
        auto name = names.find(entry.app);
        if (name == names.end()) {
            name = names.emplace(entry.app, lowered(m_appName(entry.app) + separator + entry.app)).first;
        }
        size += entry.label.size() + name->second.size() + entry.outcome.size() + outcomeWord(entry).size()
            + (entry.reason ? entry.reason->size() : 0) + 5;
    }
    m_haystack.reserve(size);
    for (const auto& entry : m_entries) {
        m_days.push_back(keyer.startOfDay(entry.at));
        const auto name = names.find(entry.app);
        m_haystackStarts.push_back(m_haystack.size());
        const auto add = [this](std::string_view part) {
            appendLowered(m_haystack, part);
            m_haystack += separator;
        };
        add(entry.label);
        m_haystack += name->second; // the application's name and id, lowered
        m_haystack += separator;
        add(entry.outcome);
        add(outcomeWord(entry));
        add(entry.reason ? std::string_view(*entry.reason) : std::string_view());
    }
    m_haystackStarts.push_back(m_haystack.size());
}

std::vector<std::size_t> ExpansionLog::visible() const
{
    const std::string needle = lowered(search);
    std::vector<std::size_t> out;
    out.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const auto& entry = m_entries[i];
        if (!showSkipped && entry.outcome != "inserted" && entry.outcome != "undone") {
            continue;
        }
        if (!needle.empty()
            && std::string_view(m_haystack)
                    .substr(m_haystackStarts[i], m_haystackStarts[i + 1] - m_haystackStarts[i])
                    .find(needle)
                == std::string_view::npos) {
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
    for (const std::size_t i : visible) {
        if (out.empty() || out.back().day != m_days[i]) {
            out.push_back({m_days[i], {}});
        }
        out.back().rows.push_back(i);
    }
    return out;
}

std::string ExpansionLog::dayTitle(core::Date day, core::Date now, const LocaleFormat& format)
{
    const core::Date today = LocalDays::startOfDay(now);
    const core::Date start = LocalDays::startOfDay(day);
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
    if (!t.custom.empty()) {
        return std::nullopt;
    }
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
    return PillTone::danger;
}

std::string ExpansionLog::pillHelp(const LogEntry& entry)
{
    std::vector<std::string> lines;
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
        return EngineWords::word(entry.strategy);
    }
    if (entry.outcome == "near-miss") {
        return "did not fire";
    }
    return entry.outcome;
}

} // namespace typlark::app
