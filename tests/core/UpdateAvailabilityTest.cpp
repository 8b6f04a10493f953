// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/UpdateAvailability.h"

using typlark::core::UpdateAvailability;

namespace {

// Early March falls before Berlin's summer time, so local time runs one hour ahead of UTC in every
// case below.
const UpdateAvailability::Calendar berlin{"en_US", "Europe/Berlin"};

// The text must parse: the result of parseIso8601 is dereferenced without a check.
typlark::core::Date at(const char* iso)
{
    return *typlark::core::parseIso8601(iso);
}

TEST(UpdateAvailabilityTest, StatusLinesFollowTheFlagMatrix)
{
    struct Case {
        UpdateAvailability value;
        bool checking;
        bool failed;
        const char* line;
    };
    // Checking overrides everything else. Otherwise an available version always names itself,
    // failed matters only for unknown, and unknown with no flags shows the schedule line. Only a
    // lower-case v counts as a prefix already there, so V2.0 gains another.
    const Case cases[] = {
        {UpdateAvailability::available("1.4"), true, true, "Checking\u2026"},
        {UpdateAvailability::upToDate(), true, true, "Checking\u2026"},
        {UpdateAvailability::unknown(), true, false, "Checking\u2026"},
        {UpdateAvailability::available("1.4"), false, true, "v1.4 is available."},
        {UpdateAvailability::upToDate(), false, true, "You're up to date."},
        {UpdateAvailability::unknown(), false, true, "The update server could not be reached."},
        {UpdateAvailability::unknown(), false, false, "Typlark checks once a day."},
        {UpdateAvailability::available("v2.0"), false, false, "v2.0 is available."},
        {UpdateAvailability::available("V2.0"), false, false, "vV2.0 is available."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.statusLine(c.checking, c.failed), c.line);
    }
}

TEST(UpdateAvailabilityTest, MenuRowAndSymbolOnlyOfferWhatWasFound)
{
    // menuRow is empty unless a version was found; it then holds the title and the hint.
    const auto row = UpdateAvailability::available("v1.5").menuRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->first, "v1.5 Available");
    EXPECT_EQ(row->second, "Click to learn more\u2026");
    EXPECT_FALSE(UpdateAvailability::unknown().menuRow());
    EXPECT_FALSE(UpdateAvailability::upToDate().menuRow());
    EXPECT_EQ(UpdateAvailability::available("1").symbol(), "arrow.down.circle");
    EXPECT_EQ(UpdateAvailability::upToDate().symbol(), "checkmark.circle");
    EXPECT_EQ(UpdateAvailability::unknown().symbol(), "arrow.triangle.2.circlepath");
    // Equality depends on the version text as well as on the kind.
    EXPECT_EQ(UpdateAvailability::available("1.0"), UpdateAvailability::available("1.0"));
    EXPECT_NE(UpdateAvailability::available("1.0"), UpdateAvailability::available("1.1"));
}

TEST(UpdateAvailabilityTest, LastCheckLineNamesTheDayInTheUsersZone)
{
    // Traced in Berlin time: 22:59Z is 23:59 on 4 March, so Yesterday; 23:00:30Z is 00:00:30 on
    // the 5th, so Today, shown without seconds. Other days, the 6th included, get a date rather
    // than a relative word. The times use a narrow no-break space before AM or PM.
    const auto now = at("2026-03-04T23:01:00Z"); // 00:01 on 5 March in Berlin
    struct Case {
        std::optional<typlark::core::Date> last;
        const char* line;
    };
    const Case cases[] = {
        {std::nullopt, "Never checked"},
        {at("2026-03-04T22:59:00Z"), "Last check: Yesterday, 11:59\u202fPM"},
        {at("2026-03-04T23:00:30Z"), "Last check: Today, 12:00\u202fAM"},
        {at("2026-03-03T08:41:00Z"), "Last check: Mar 3, 9:41\u202fAM"},
        {at("2026-03-06T08:41:00Z"), "Last check: Mar 6, 9:41\u202fAM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateAvailability::lastCheckLine(c.last, now, berlin), c.line);
    }
}

TEST(UpdateAvailabilityTest, DisplayVersionNeverDoublesTheV)
{
    // Only a lower-case v is treated as already present.
    EXPECT_EQ(typlark::core::displayVersion("1.2"), "v1.2");
    EXPECT_EQ(typlark::core::displayVersion("v1.2"), "v1.2");
    EXPECT_EQ(typlark::core::displayVersion("V1.2"), "vV1.2");
}

} // namespace
