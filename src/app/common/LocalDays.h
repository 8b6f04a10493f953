// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Date.h"

namespace typlark::app {

// Calendar days in the user's time zone (the process's TZ). Day arithmetic
// goes through the calendar, so a day across a daylight-saving change is 23
// or 25 hours long.
namespace LocalDays {
// Local midnight of the day holding `date`.
core::Date startOfDay(core::Date date);
// The start of the day `days` calendar days after the day starting at `day`.
core::Date addDays(core::Date day, int days);
} // namespace LocalDays

// Start of day for many dates in a row: remembers the last day met, so a run
// of records from the same day costs one comparison each.
class DayKeyer {
public:
    core::Date startOfDay(core::Date date);

private:
    core::Date m_start{};
    core::Date m_end{};
    bool m_valid = false;
};

} // namespace typlark::app
