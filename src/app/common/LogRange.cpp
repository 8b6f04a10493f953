// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogRange.h"

#include <algorithm>
#include <limits>

#include "LocalDays.h"

namespace typlark::app {

// With days 7, back is 6, so the range starts at local midnight six days before today. Days of 0
// or below give back 0, which is today's midnight.
core::Date LogRange::since(std::int64_t days, core::Date now)
{
    // A range longer than any log can hold is clamped, so the calendar
    // arithmetic stays within an int.
    const auto back = static_cast<int>(std::clamp<std::int64_t>(days, 1, 100000) - 1);
    return LocalDays::addDays(LocalDays::startOfDay(now), -back);
}

std::string LogRange::phrase(std::int64_t days)
{
    if (days == 1) {
        return "today";
    }
    if (days == 365) {
        return "in the last year";
    }
    return "in the last " + std::to_string(days) + " days";
}

std::optional<std::string> LogRange::retentionNote(std::int64_t days, std::int64_t retention)
{
    // Retention below 1 stands for a log that keeps everything. With days 30 and retention 7 the
    // note reads "The log keeps 7 days, so this shows 7 days." with a Markdown link to the
    // Expansion settings page.
    if (retention < 1 || retention >= days) {
        return std::nullopt;
    }
    const std::string span = retention == 1 ? "1 day" : std::to_string(retention) + " days";
    return "The log keeps " + span + ", so this shows " + span + ". [Change](typlark://settings/expansion)";
}

std::int64_t LogRange::covered(std::int64_t range, std::int64_t retention)
{
    // This is the same test as retentionNote, so a note appears exactly when this returns less
    // than the range: 30 and 7 give 7, and 30 and 0 give 30.
    return retention > 0 && retention < range ? retention : range;
}

} // namespace typlark::app
