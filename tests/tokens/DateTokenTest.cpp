// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "TestContext.h"
#include "tokens/DateToken.h"
#include "tokens/TokenRenderer.h"

using namespace typlark::tokens;
using namespace typlark::tokens::test;

namespace {

// Renders through the whole TokenRenderer and keeps only the joined text, so these cases check the
// date token as a template sees it, with tag parsing and segment joining included.
std::string rendered(const std::string& content, const RenderContext& context)
{
    return TokenRenderer::render(content, context).text();
}

} // namespace

// Every row renders against the same moment from fixedContext. Shift words move the moment and the
// other words form the pattern. For example, "+1d -14h" moves 13:45 Thursday to 13:45 Friday and
// then back fourteen hours to 23:45 Thursday. Lowercase m is minutes and uppercase M is months,
// both as a shift unit and as a pattern letter.
TEST(DateToken, GoldenTableFromLeapDay)
{
    // now: Thursday 2024-02-29 13:45:30 UTC.
    struct Case {
        const char* content;
        const char* expected;
    };
    // A word that is not a valid shift is kept as pattern text. In "{date 1d}" the 1 stays literal
    // and d prints the day, giving "129". An amount too large for 64 bits, as in the last row, is
    // also pattern text: its digits stay and its d prints 29. A shift that parses but cannot be
    // applied, such as +99999999y, leaves the date unchanged.
    const Case cases[] = {
        {"{date}", "February 29, 2024"},
        {"{time}", "1:45 PM"},
        {"{Date}|{DATE}|{dAtE}", "February 29, 2024|February 29, 2024|February 29, 2024"},
        {"{date yyyy-MM-dd}", "2024-02-29"},
        {"{date yyyy-MM-dd'T'HH:mm:ss}", "2024-02-29T13:45:30"},
        {"{time HH:mm:ss}", "13:45:30"},
        {"{date EEEE, MMM d}", "Thursday, Feb 29"},
        {"{date +1d -2h EEEE}", "Friday"},
        {"{date -2h +1d EEEE HH}", "Friday 11"},
        {"{date +1d -14h EEEE HH:mm}", "Thursday 23:45"},
        // every unit
        {"{date +30s HH:mm:ss}", "13:46:00"},
        {"{date -46m HH:mm}", "12:59"},
        {"{date +11h yyyy-MM-dd HH:mm}", "2024-03-01 00:45"},
        {"{date +1d yyyy-MM-dd}", "2024-03-01"},
        {"{date -29d yyyy-MM-dd}", "2024-01-31"},
        {"{date +2w yyyy-MM-dd}", "2024-03-14"},
        {"{date -1w yyyy-MM-dd}", "2024-02-22"},
        {"{date +1M yyyy-MM-dd}", "2024-03-29"},
        {"{date -1M yyyy-MM-dd}", "2024-01-29"},
        {"{date +1m HH:mm}", "13:46"},
        // leap years: the leap day pins to February 28 in common years
        {"{date +1y yyyy-MM-dd}", "2025-02-28"},
        {"{date -1y yyyy-MM-dd}", "2023-02-28"},
        {"{date +4y yyyy-MM-dd}", "2028-02-29"},
        {"{date +100y yyyy-MM-dd}", "2124-02-29"},
        {"{date +12M yyyy-MM-dd}", "2025-02-28"},
        {"{date +1y +1d yyyy-MM-dd}", "2025-03-01"},
        // shifts and runs of spaces
        {"{date  +1d   yyyy-MM-dd  }", "2024-03-01"},
        {"{date +1w -7d yyyy-MM-dd}", "2024-02-29"},
        {"{date --1d yyyy-MM-dd}", "2024-03-01"},
        {"{date +0d yyyy-MM-dd}", "2024-02-29"},
        {"{time +90m}", "3:15 PM"},
        {"{date +1d}", "March 1, 2024"},
        // words that are not shifts are format words
        {"{date +1}", "+1"},
        {"{date +d}", "+29"},
        {"{date 1d}", "129"},
        {"{date + d}", "+ 29"},
        // a shift past what a calendar can hold leaves the date as it was
        {"{date +99999999y yyyy-MM-dd}", "2024-02-29"},
        {"{date -3000000000d yyyy-MM-dd}", "2024-02-29"},
        {"{date +99999999999999999999d yyyy}", "+9999999999999999999929 2024"},
    };
    // The context is built once and passed by const reference, so every row sees the same moment,
    // zone and calendar.
    const RenderContext context = fixedContext();
    for (const Case& c : cases) {
        // Streaming the content names the failing row, since all rows share one assertion.
        EXPECT_EQ(rendered(c.content, context), c.expected) << c.content;
    }
}

// Month and year shifts clamp the day to the target month's length. For example, Jan 31 +1M gives
// Feb 29 in 2024 and Feb 28 in 2023. Shift words apply one at a time: "+1M +1M" clamps at Feb 29
// and then reaches Mar 29, while a single "+2M" reaches Mar 31. The 2100 and 2000 rows check the
// century leap-year rule both ways.
TEST(DateToken, MonthEndsClampToTheShorterMonth)
{
    struct Case {
        const char* now;
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"2024-01-31T10:00:00Z", "{date +1M yyyy-MM-dd}", "2024-02-29"},
        {"2023-01-31T10:00:00Z", "{date +1M yyyy-MM-dd}", "2023-02-28"},
        {"2024-03-31T10:00:00Z", "{date -1M yyyy-MM-dd}", "2024-02-29"},
        {"2024-05-31T10:00:00Z", "{date +1M yyyy-MM-dd}", "2024-06-30"},
        {"2024-01-31T10:00:00Z", "{date +1M +1M yyyy-MM-dd}", "2024-03-29"},
        {"2024-01-31T10:00:00Z", "{date +2M yyyy-MM-dd}", "2024-03-31"},
        {"2024-12-31T23:59:59Z", "{date +1s yyyy-MM-dd HH:mm:ss}", "2025-01-01 00:00:00"},
        {"2024-12-31T10:00:00Z", "{date +1d yyyy-MM-dd}", "2025-01-01"},
        {"2100-02-28T10:00:00Z", "{date +1d yyyy-MM-dd}", "2100-03-01"},
        {"2000-02-28T10:00:00Z", "{date +1d yyyy-MM-dd}", "2000-02-29"},
    };
    for (const Case& c : cases) {
        // Each row builds a fresh context from its own ISO timestamp, so one row's moment never
        // leaks into the next.
        EXPECT_EQ(rendered(c.content, fixedContext(c.now)), c.expected) << c.now << " " << c.content;
    }
}

TEST(DateToken, TimeZoneAndCalendarOfTheContextApply)
{
    // 17:00 UTC on this date is 12:00 in New York, one day before the spring clock change.
    RenderContext context = fixedContext("2024-03-09T17:00:00Z");
    context.timeZone = "America/New_York";
    // 12:00 EST; a day later is 12:00 EDT, across the clock change.
    EXPECT_EQ(rendered("{time}|{date +1d yyyy-MM-dd HH:mm}", context), "12:00 PM|2024-03-10 12:00");
    // Hours count elapsed time rather than calendar days. Across the lost hour, 24 hours later
    // reads 13:00 on the wall clock, while +1d above keeps 12:00.
    EXPECT_EQ(rendered("{date +24h yyyy-MM-dd HH:mm}", context), "2024-03-10 13:00");

    context = fixedContext("2024-02-29T13:45:30Z");
    // The calendar identifier changes the era and the year within it. G prints the era name and y
    // the year of that era.
    context.calendar.identifier = "japanese";
    EXPECT_EQ(rendered("{date G y}", context), "Reiwa 6");

    // 2023-01-01 is a Sunday: week 1 when weeks start on Sunday, the last
    // week of 2022 under ISO rules.
    context = fixedContext("2023-01-01T12:00:00Z");
    EXPECT_EQ(rendered("{date w}", context), "1");
    // Weeks now start on the weekday numbered 2 and need four days of the new year to count as
    // week 1. That puts Sunday 1 January in the previous year's last week.
    context.calendar.firstWeekday = 2;
    context.calendar.minimumDaysInFirstWeek = 4;
    EXPECT_EQ(rendered("{date w}", context), "52");
}

TEST(DateToken, NamesAreEnglishWhateverTheProcessLocale)
{
    // The POSIX locale is fixed in the formatter, not taken from the process.
    const RenderContext context = fixedContext();
    // Full weekday, full month and the day-period marker are all spelled by locale, so together
    // they show which locale the formatter used.
    EXPECT_EQ(rendered("{date EEEE MMMM a}", context), "Thursday February PM");
}

// DateToken::shift turns one word into a component and an amount, or nullopt. Weeks become days
// times seven. A second sign combines with the first: "--2d" is +2 and "-+2d" is -2. The unit
// letter is case-sensitive and must follow the digits directly. The last rows show that the
// largest day count is accepted, but any amount whose negation or seven-fold overflows 64 bits is
// rejected.
TEST(DateToken, ShiftWords)
{
    using C = DateToken::Component;
    struct Case {
        const char* word;
        std::optional<DateToken::Shift> expected;
    };
    const Case cases[] = {
        {"+1s", DateToken::Shift{C::second, 1}},
        {"-5m", DateToken::Shift{C::minute, -5}},
        {"+2h", DateToken::Shift{C::hour, 2}},
        {"+10d", DateToken::Shift{C::day, 10}},
        {"+2w", DateToken::Shift{C::day, 14}},
        {"-3w", DateToken::Shift{C::day, -21}},
        {"+1M", DateToken::Shift{C::month, 1}},
        {"-1y", DateToken::Shift{C::year, -1}},
        {"--2d", DateToken::Shift{C::day, 2}},
        {"-+2d", DateToken::Shift{C::day, -2}},
        {"+1", std::nullopt},
        {"+d", std::nullopt},
        {"+1x", std::nullopt},
        {"1d", std::nullopt},
        {"+1D", std::nullopt},
        {"+1 d", std::nullopt},
        {"+-d", std::nullopt},
        {"+1.5d", std::nullopt},
        {"+99999999999999999999d", std::nullopt},
        // amounts whose negation or seven-fold leave 64 bits are not shifts
        {"--9223372036854775808d", std::nullopt},
        {"+9223372036854775807w", std::nullopt},
        {"+9223372036854775807d", DateToken::Shift{C::day, 9223372036854775807LL}},
    };
    for (const Case& c : cases) {
        // Comparing optionals relies on Shift having equality; nullopt rows pass only when the
        // word is rejected outright.
        EXPECT_EQ(DateToken::shift(c.word), c.expected) << c.word;
    }
}
