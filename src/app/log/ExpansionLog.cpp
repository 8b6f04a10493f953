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

// Lower-cases ASCII by hand, the rest through ICU: nearly every log line is
// plain ASCII, and a reload lower-cases every line.
std::string lowered(const std::string& text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out = text;
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    return core::unicode::lowercased(text);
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

void ExpansionLog::reload(const std::vector<nlohmann::json>& records, std::int64_t retention, core::Date now)
{
    const core::Date start = LogRange::since(days(retention), now);
    std::vector<LogEntry> entries;
    for (const auto& record : records) {
        if (auto entry = LogEntry::fromRecord(record, start)) {
            entries.push_back(std::move(*entry));
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.at > b.at; });
    m_entries = std::move(entries);

    m_days.clear();
    m_haystacks.clear();
    m_days.reserve(m_entries.size());
    m_haystacks.reserve(m_entries.size());
    DayKeyer keyer;
    std::map<std::string, std::string, std::less<>> names; // one lookup per application
    for (const auto& entry : m_entries) {
        m_days.push_back(keyer.startOfDay(entry.at));
        auto name = names.find(entry.app);
        if (name == names.end()) {
            name = names.emplace(entry.app, m_appName(entry.app)).first;
        }
        std::string hay;
        for (const std::string& part :
             {entry.label, name->second, entry.app, entry.outcome, outcomeWord(entry), entry.reason.value_or("")}) {
            hay += part;
            hay += separator;
        }
        m_haystacks.push_back(lowered(hay));
    }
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
        if (!needle.empty() && m_haystacks[i].find(needle) == std::string::npos) {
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
