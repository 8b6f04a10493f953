// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/common/LocalDays.h"
#include "app/common/LocaleFormat.h"
#include "app/common/LogRange.h"

using namespace typlark;
namespace LogRange = app::LogRange;

namespace {

// Parses a UTC timestamp literal for the cases below.
core::Date at(const char* iso)
{
    return *core::parseIso8601(iso);
}

// Runs the test in a zone with summer time.
class InNewYork : public ::testing::Test {
protected:
    // TZ is saved before it is replaced so TearDown can restore it; tzset makes the C library read
    // the new zone.
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) {
            m_saved = tz;
        }
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
    }
    // Restores TZ, or removes it when there was none, and re-reads it so later tests see the
    // original zone.
    void TearDown() override
    {
        if (m_saved) {
            ::setenv("TZ", m_saved->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_saved;
};

} // namespace

// since(days, now) is the local midnight starting a window of days calendar days that includes
// today. For 7 days from 2024-03-12 it goes back six days to March 6, still standard time, so
// midnight is 05:00 UTC. For 365 from 2024-05-01 it goes back 364 days, which across 29 February
// lands on 2023-05-03.
TEST_F(InNewYork, SinceIsLocalMidnightCountedByCalendarDays)
{
    struct Case {
        const char* now;
        int days;
        const char* since;
    };
    const Case cases[] = {
        {"2024-05-01T15:00:00Z", 1, "2024-05-01T04:00:00Z"}, // EDT midnight
        {"2024-05-01T03:30:00Z", 1, "2024-04-30T04:00:00Z"}, // still the 30th locally
        {"2024-03-12T16:00:00Z", 7, "2024-03-06T05:00:00Z"}, // back across spring forward: EST midnight
        {"2024-11-05T16:00:00Z", 7, "2024-10-30T04:00:00Z"}, // back across fall back: EDT midnight
        {"2024-05-01T15:00:00Z", 30, "2024-04-02T04:00:00Z"}, {"2024-05-01T15:00:00Z", 365, "2023-05-03T04:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::iso8601(LogRange::since(c.days, at(c.now))), c.since) << c.now << " " << c.days;
    }
}

TEST_F(InNewYork, DaysAcrossSummerTimeAreCalendarDays)
{
    const core::Date march10 = app::LocalDays::startOfDay(at("2024-03-10T12:00:00Z"));
    EXPECT_EQ(core::iso8601(march10), "2024-03-10T05:00:00Z");
    // 23 hours later the next day begins.
    EXPECT_EQ(core::iso8601(app::LocalDays::addDays(march10, 1)), "2024-03-11T04:00:00Z");
    // DayKeyer agrees with LocalDays: the last second before 04:00 UTC on the 11th still belongs
    // to the 10th, and a day's own start maps to itself.
    app::DayKeyer keyer;
    EXPECT_EQ(keyer.startOfDay(at("2024-03-11T03:59:59Z")), march10);
    EXPECT_EQ(core::iso8601(keyer.startOfDay(at("2024-03-11T04:00:00Z"))), "2024-03-11T04:00:00Z");
    EXPECT_EQ(keyer.startOfDay(at("2024-03-10T05:00:00Z")), march10);
}

// retentionNote only speaks when the log keeps fewer days than asked and more than zero. covered
// returns the days actually shown and treats 0 kept days as no limit, so 30 with 0 stays 30.
TEST(LogRange, PhraseAndRetentionNote)
{
    EXPECT_EQ(LogRange::phrase(1), "today");
    EXPECT_EQ(LogRange::phrase(2), "in the last 2 days");
    EXPECT_EQ(LogRange::phrase(30), "in the last 30 days");
    EXPECT_EQ(LogRange::phrase(365), "in the last year");

    EXPECT_EQ(LogRange::retentionNote(30, 7),
              "The log keeps 7 days, so this shows 7 days. [Change](typlark://settings/expansion)");
    EXPECT_EQ(LogRange::retentionNote(7, 1),
              "The log keeps 1 day, so this shows 1 day. [Change](typlark://settings/expansion)");
    EXPECT_EQ(LogRange::retentionNote(7, 7), std::nullopt);
    EXPECT_EQ(LogRange::retentionNote(7, 30), std::nullopt);
    EXPECT_EQ(LogRange::retentionNote(365, 0), std::nullopt);

    EXPECT_EQ(LogRange::covered(7, 3), 3);
    EXPECT_EQ(LogRange::covered(30, 0), 30);
    EXPECT_EQ(LogRange::covered(1, 30), 1);
}

// Formatting follows the locale name passed in. The time check only looks for the local hour and
// minute, leaving the rest of the text unchecked.
TEST_F(InNewYork, LocaleFormats)
{
    const app::LocaleFormat us("en_US");
    EXPECT_EQ(us.weekdayDate(at("2025-03-03T15:00:00Z")), "Monday, Mar 3");
    EXPECT_EQ(us.monthDay(at("2025-05-03T15:00:00Z")), "May 3");
    EXPECT_EQ(us.grouped(1234), "1,234");
    const app::LocaleFormat de("de_DE");
    EXPECT_EQ(de.grouped(1234567), "1.234.567");
    // 14:05 UTC is 10:05 in New York in May.
    EXPECT_NE(us.time(at("2025-05-03T14:05:00Z")).find("10:05"), std::string::npos);
}
