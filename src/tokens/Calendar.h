// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace typlark::tokens {

// The calendar that date shifts are applied in and dates are formatted with:
// its system and its week rules. A value, so a render context can be copied
// between threads; the ICU objects are made from it where they are needed.
struct Calendar {
    // ICU calendar type: "gregorian", "japanese", "buddhist", "hebrew", ...
    // An unknown type behaves as "gregorian".
    std::string identifier = "gregorian";
    // First day of the week, 1 = Sunday ... 7 = Saturday.
    int firstWeekday = 1;
    // Days of the new year the first week of the year must hold (1...7).
    int minimumDaysInFirstWeek = 1;

    bool operator==(const Calendar&) const = default;

    // The Gregorian calendar with a week starting on Sunday.
    static Calendar gregorian();
    // The user's calendar, as the process locale sets it.
    static Calendar current();
};

// The user's time zone as an IANA identifier ("Europe/Berlin"); "UTC" when
// the host does not tell.
std::string currentTimeZone();

} // namespace typlark::tokens
