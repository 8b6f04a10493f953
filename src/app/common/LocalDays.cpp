// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalDays.h"

#include <ctime>

namespace typlark::app {

namespace {

using std::chrono::duration_cast;
using std::chrono::floor;
using std::chrono::seconds;

std::time_t toTime(core::Date date)
{
    return static_cast<std::time_t>(floor<seconds>(date.time_since_epoch()).count());
}

core::Date fromTime(std::time_t time)
{
    return core::Date{duration_cast<core::Date::duration>(seconds{time})};
}

// Local midnight of the day `days` after the one holding `time`.
core::Date midnight(std::time_t time, int days)
{
    std::tm parts{};
    ::localtime_r(&time, &parts);
    parts.tm_mday += days;
    parts.tm_hour = 0;
    parts.tm_min = 0;
    parts.tm_sec = 0;
    parts.tm_isdst = -1; // let the calendar say whether summer time applies
    return fromTime(::mktime(&parts));
}

} // namespace

core::Date LocalDays::startOfDay(core::Date date)
{
    return midnight(toTime(date), 0);
}

core::Date LocalDays::addDays(core::Date day, int days)
{
    // From noon, so a 23- or 25-hour day never lands on the wrong date.
    return midnight(toTime(day) + 12 * 3600, days);
}

core::Date DayKeyer::startOfDay(core::Date date)
{
    if (!m_valid || date < m_start || date >= m_end) {
        m_start = LocalDays::startOfDay(date);
        m_end = LocalDays::addDays(m_start, 1);
        m_valid = true;
    }
    return m_start;
}

} // namespace typlark::app
