// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "../statistics/JsonRecords.h"
#include "app/common/LocaleFormat.h"
#include "app/common/RecordFields.h"
#include "app/log/ExpansionLog.h"

using namespace typlark;
using app::ExpansionLog;
using app::LogEntry;
using nlohmann::json;

namespace {

core::Date at(const char* iso)
{
    // Every test date is well formed, so the parse result is dereferenced without a check.
    return *core::parseIso8601(iso);
}

json record(const char* ts, json extra = json::object())
{
    // The smallest record that is kept. extra overrides these keys or adds new ones, for example
    // {"outcome", "near-miss"}.
    json r = {{"ts", ts}, {"kind", "expansion"}, {"message", "m"}, {"outcome", "inserted"}};
    r.update(extra);
    return r;
}

std::optional<LogEntry> read(const json& r)
{
    // Goes through the JSON text as a log line would, then FlightFields, with a fixed reference
    // date passed to fromRecord.
    const std::string line = r.dump();
    core::FlightFields fields;
    EXPECT_TRUE(fields.parse(line)) << line;
    return LogEntry::fromRecord(fields, at("2024-01-01T00:00:00Z"));
}

ExpansionLog::AppNamer names()
{
    // Gives one app id a display name and passes every other id through, so search can match
    // either.
    return [](const std::string& id) { return id == "org.gnome.TextEditor" ? std::string("Text Editor") : id; };
}

class InBerlin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembers TZ so TearDown can restore it, or unset it if it was absent. tzset makes the
        // local-time functions see each change.
        if (const char* tz = std::getenv("TZ")) {
            m_saved = tz;
        }
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override
    {
        m_saved ? ::setenv("TZ", m_saved->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_saved;
};

} // namespace

TEST(LogEntry, ParsesRecords)
{
    struct Case {
        const char* what;
        json record;
        bool kept;
        // The defaults are what a plain record yields: label "Snippet", outcome "inserted", no
        // reason and length 0.
        std::string label = "Snippet", outcome = "inserted";
        std::optional<std::string> reason = std::nullopt;
        std::int64_t length = 0;
    };
    // A ts that is a number or not ISO 8601, or a missing ts or text outcome, drops the record. A
    // non-text label falls back to "Snippet", and "undo-unsupported" reads as "undone". A near
    // miss with fires becomes a sentence, and without it keeps the raw reason. A length of 12.9
    // truncates to 12, text or NaN gives 0, and 1e300 clamps to maxCount.
    const Case cases[] = {
        {"fraction", record("2024-05-01T12:34:56.789Z"), true},
        {"no fraction", record("2024-05-01T12:34:56Z"), true},
        {"offset", record("2024-05-01T12:34:56+02:00"), true},
        {"ts a number", record("x", {{"ts", 1714566896}}), false},
        {"ts malformed", record("2024-05-01 12:34"), false},
        {"no ts", json{{"outcome", "inserted"}}, false},
        {"no outcome", json{{"ts", "2024-05-01T12:34:56Z"}, {"label", "x"}, {"app", "y"}}, false},
        {"outcome not text", record("2024-05-01T12:34:56Z", {{"outcome", 3}}), false},
        {"empty label stays", record("2024-05-01T12:34:56Z", {{"label", ""}}), true, ""},
        {"label not text", record("2024-05-01T12:34:56Z", {{"label", 4}}), true, "Snippet"},
        {"undo", record("2024-05-01T12:34:56Z", {{"outcome", "undo-unsupported"}}), true, "Snippet", "undone"},
        {"near miss",
         record("2024-05-01T12:34:56Z",
                {{"outcome", "near-miss"}, {"key", "Space"}, {"fires", "Tab"}, {"reason", "own"}}),
         true, "Snippet", "near-miss", "you pressed [[Space]]; it fires on Tab"},
        {"near miss without fires",
         record("2024-05-01T12:34:56Z", {{"outcome", "near-miss"}, {"key", "Space"}, {"reason", "own"}}), true,
         "Snippet", "near-miss", "own"},
        {"length truncated", record("2024-05-01T12:34:56Z", {{"expansionLength", 12.9}}), true, "Snippet", "inserted",
         std::nullopt, 12},
        {"length as text", record("2024-05-01T12:34:56Z", {{"expansionLength", "12"}}), true},
        {"length not finite", record("2024-05-01T12:34:56Z", {{"expansionLength", json::number_float_t(NAN)}}), true},
        {"length huge", record("2024-05-01T12:34:56Z", {{"expansionLength", 1e300}}), true, "Snippet", "inserted",
         std::nullopt, app::RecordFields::maxCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entry = read(c.record);
        ASSERT_EQ(entry.has_value(), c.kept);
        if (!entry) {
            continue;
        }
        EXPECT_EQ(entry->label, c.label);
        EXPECT_EQ(entry->outcome, c.outcome);
        EXPECT_EQ(entry->reason, c.reason);
        EXPECT_EQ(entry->length, c.length);
    }
    // A snippetID that isn't a UUID reads as none, and a well-formed one is kept.
    EXPECT_EQ(read(record("2024-05-01T12:34:56Z", {{"snippetID", "nope"}}))->snippetID, std::nullopt);
    EXPECT_TRUE(
        read(record("2024-05-01T12:34:56Z", {{"snippetID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}))->snippetID);
}

TEST_F(InBerlin, ReloadKeepsTheRangeNewestFirstAndGroupsByLocalDay)
{
    ExpansionLog log(names());
    const core::Date now = at("2024-03-31T10:00:00Z"); // 12:00 CEST, the day summer time begins
    // Before the switch Berlin is UTC+1. So 22:59:59Z is 23:59:59 local, the last second of a
    // local day, and 23:00:00Z is local midnight of today.
    const std::vector<json> records = {
        record("2024-03-29T22:59:59.000Z", {{"label", "before the week"}}),
        record("2024-03-30T22:59:59.000Z", {{"label", "yesterday 23:59"}}),
        record("2024-03-30T23:00:00.000Z", {{"label", "today 00:00 a"}}),
        record("2024-03-30T23:00:00Z", {{"label", "today 00:00 b"}}),
        record("2024-03-31T09:00:00.000Z", {{"label", "late"}}),
    };
    // A range of 1 keeps only today, newest first. The two records at the same instant, one with a
    // fraction and one without, stay in file order, a before b.
    log.range = 1;
    log.reload(test::jsonRecords(records), 30, now);
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < log.size(); ++i) {
        labels.push_back(log.entry(i).label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"late", "today 00:00 a", "today 00:00 b"}));
    // Each entry its own identity, and every reload new ones.
    std::set<core::Uuid> ids;
    for (std::size_t i = 0; i < log.size(); ++i) {
        ids.insert(log.entry(i).id);
    }
    // Three distinct ids, none of them the nil Uuid.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(ids.contains(core::Uuid()));
    log.reload(test::jsonRecords(records), 30, now);
    // The same record after a reload has a new id, so ids can't be carried across reloads.
    EXPECT_FALSE(ids.contains(log.entry(1).id));

    log.range = 7;
    log.reload(test::jsonRecords(records), 2, now); // the retention covers two days
    // A range of 7 alone would keep all five. A two-day retention drops "before the week", leaving
    // 3 entries today and 1 yesterday.
    const auto groups = log.groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].count, 3u);
    EXPECT_EQ(groups[1].count, 1u);
    const app::LocaleFormat us("en_US");
    EXPECT_EQ(ExpansionLog::dayTitle(groups[0].day, now, us), "TODAY");
    EXPECT_EQ(ExpansionLog::dayTitle(groups[1].day, now, us), "YESTERDAY");
    // Days other than today and yesterday are titled with their weekday and short date, in
    // capitals.
    EXPECT_EQ(ExpansionLog::dayTitle(at("2024-03-25T12:00:00Z"), now, us), "MONDAY, MAR 25");
}

// Times follow the locale's clock; the C locale of a bare session shows 24
// hours, as the editor and the sync pane (Qt's C locale) do.
TEST(LocaleFormat, TimesFollowTheLocalesClock)
{
    const char* savedZone = std::getenv("TZ");
    const std::string zone = savedZone ? savedZone : "";
    // With UTC, 15:05Z formats as 15:05 local, so only the locale decides the clock.
    setenv("TZ", "UTC", 1);
    const core::Date afternoon = at("2024-03-25T15:05:00Z");
    // en_US uses a 12-hour clock with a narrow no-break space before PM. de_DE and the C locale
    // use 24 hours.
    EXPECT_EQ(app::LocaleFormat("en_US").time(afternoon), "3:05\u202FPM");
    EXPECT_EQ(app::LocaleFormat("de_DE").time(afternoon), "15:05");
    EXPECT_EQ(app::LocaleFormat(app::LocaleFormat::icuLocaleName("C.UTF-8")).time(afternoon), "15:05");
    // POSIX and C map to the same locale name, and an encoding suffix such as ".UTF-8" is dropped.
    EXPECT_EQ(app::LocaleFormat::icuLocaleName("POSIX"), app::LocaleFormat::icuLocaleName("C"));
    EXPECT_EQ(app::LocaleFormat::icuLocaleName("de_DE.UTF-8"), "de_DE");
    if (savedZone) {
        setenv("TZ", zone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

TEST(ExpansionLog, FilterAndCount)
{
    ExpansionLog log(names());
    const std::vector<json> records = {
        record("2024-05-01T10:00:00Z",
               {{"label", "Signature"}, {"app", "org.gnome.TextEditor"}, {"strategy", "KeyEvents"}}),
        record("2024-05-01T10:01:00Z",
               {{"label", "Address"}, {"outcome", "near-miss"}, {"key", "Space"}, {"fires", "Tab"}}),
        record("2024-05-01T10:02:00Z", {{"label", "Greeting"}, {"outcome", "skipped"}, {"reason", "secure field"}}),
        record("2024-05-01T10:03:00Z", {{"label", "Thanks"}, {"outcome", "undo-inserted"}}),
        record("2024-05-01T10:04:00Z", {{"label", "Broken"}, {"outcome", "failed"}, {"reason", "timed out"}}),
    };
    // All five records fall within this reload, and visible() lists them newest first.
    log.reload(test::jsonRecords(records), 0, at("2024-05-01T12:00:00Z"));
    auto labels = [&] {
        std::vector<std::string> out;
        for (auto i : log.visible()) {
            out.push_back(log.entry(i).label);
        }
        return out;
    };
    struct Case {
        std::string search;
        bool showSkipped;
        std::vector<std::string> visible;
    };
    // Hiding skipped entries hides near misses, skips and failures alike, keeping only inserted
    // and undone. Search matches the words shown rather than only raw values: the outcome word,
    // the app's display name, the engine word, the reason and the key. It ignores case, and spaces
    // are not trimmed.
    const Case cases[] = {
        {"", true, {"Broken", "Thanks", "Greeting", "Address", "Signature"}},
        {"", false, {"Thanks", "Signature"}},
        {"did not", true, {"Address"}}, // the outcome word of a near miss
        {"text editor", true, {"Signature"}}, // the app's display name
        {"GNOME.texteditor", true, {"Signature"}},
        {"type it", true, {"Signature"}}, // the engine word
        {"SECURE", true, {"Greeting"}},
        {"undone", true, {"Thanks"}},
        {"  ", true, {}}, // spaces are a search
        {"tab", true, {"Address"}},
        {"nothing like it", true, {}},
    };
    for (const auto& c : cases) {
        log.search = c.search;
        log.showSkipped = c.showSkipped;
        EXPECT_EQ(labels(), c.visible) << "'" << c.search << "'";
    }
    EXPECT_EQ(log.size(), 5u); // "n of N": N never changes with the filter
}

TEST(ExpansionLog, Wording)
{
    using T = core::Terminators;
    auto keys = [](bool tab, bool space, bool newline, bool punctuation, std::string custom = "") {
        // The Terminators fields in order are tab, space, newline, punctuation and custom
        // characters.
        return T{tab, space, newline, punctuation, std::move(custom)};
    };
    // A single key is named only when exactly one of tab, space or Return is on, with nothing
    // else. Punctuation, a custom character or no key at all gives nullopt.
    EXPECT_EQ(ExpansionLog::singleKey(keys(true, false, false, false)), "Tab");
    EXPECT_EQ(ExpansionLog::singleKey(keys(true, true, false, false)), std::nullopt);
    EXPECT_EQ(ExpansionLog::singleKey(keys(false, true, false, false)), "Space");
    EXPECT_EQ(ExpansionLog::singleKey(keys(false, false, true, false)), "Return");
    EXPECT_EQ(ExpansionLog::singleKey(keys(false, false, false, true)), std::nullopt);
    EXPECT_EQ(ExpansionLog::singleKey(keys(true, false, false, false, "#")), std::nullopt);
    EXPECT_EQ(ExpansionLog::singleKey(keys(false, false, false, false)), std::nullopt);

    LogEntry e;
    e.outcome = "inserted";
    e.strategy = "AXReplace";
    // On success the help names the engine, with the reason on a second line if there is one. A
    // failure shows only the reason, and it is empty without one.
    EXPECT_EQ(ExpansionLog::pillHelp(e), "Engine: AXReplace");
    // The "AXReplace" engine reads as "Swap in place".
    EXPECT_EQ(ExpansionLog::outcomeWord(e), "Swap in place");
    EXPECT_EQ(ExpansionLog::pillTone(e), app::PillTone::success);
    e.reason = "why";
    EXPECT_EQ(ExpansionLog::pillHelp(e), "Engine: AXReplace\nwhy");
    e.outcome = "failed";
    EXPECT_EQ(ExpansionLog::pillHelp(e), "why");
    EXPECT_EQ(ExpansionLog::pillTone(e), app::PillTone::danger);
    e.reason.reset();
    EXPECT_EQ(ExpansionLog::pillHelp(e), "");
    // Each remaining outcome maps to its own tone: undone info, skipped neutral, near-miss warn.
    for (auto [outcome, tone] : {std::pair{"undone", app::PillTone::info}, std::pair{"skipped", app::PillTone::neutral},
                                 std::pair{"near-miss", app::PillTone::warn}}) {
        e.outcome = outcome;
        EXPECT_EQ(ExpansionLog::pillTone(e), tone) << outcome;
    }
}
