// SPDX-License-Identifier: GPL-3.0-or-later
#include "Calendar.h"

#include <memory>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

namespace typlark::tokens {

Calendar Calendar::gregorian()
{
    return Calendar{};
}

// Falls back to gregorian() when ICU cannot make the default calendar; ICU numbers weekdays with
// Sunday as 1, as the struct does.
Calendar Calendar::current()
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status) || !calendar) {
        return gregorian();
    }
    Calendar out;
    out.identifier = calendar->getType();
    out.firstWeekday = static_cast<int>(calendar->getFirstDayOfWeek(status));
    out.minimumDaysInFirstWeek = calendar->getMinimalDaysInFirstWeek();
    // Only the weekday read reports status, so a failure resets just that field to Sunday.
    if (U_FAILURE(status)) {
        out.firstWeekday = 1;
    }
    return out;
}

std::string currentTimeZone()
{
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone) {
        return "UTC";
    }
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    // ICU's unknown zone and an empty ID both become UTC.
    return out.empty() || out == "Etc/Unknown" ? std::string("UTC") : out;
}

} // namespace typlark::tokens
