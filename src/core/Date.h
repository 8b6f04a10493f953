// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace typlark::core {

// An absolute instant. Library files keep whole seconds; the flight log keeps
// milliseconds. Microseconds reach far enough for the distant past.
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// The current wall-clock time as a Date.
Date currentDate();

// The earliest date anything compares against ("never").
Date distantPast();

// Seconds since the Unix epoch, as a double, and back.
double secondsSinceEpoch(Date date);
Date dateFromSeconds(double seconds);

// "2025-03-05T14:07:09Z": UTC, whole seconds (the fraction is dropped).
std::string iso8601(Date date);
// "2025-03-05T14:07:09.123Z": UTC with milliseconds, for the flight log.
std::string iso8601Millis(Date date);
// Reads an internet date-time: "Z" or a numeric offset, with or without a
// fraction of a second. Anything else is no date.
std::optional<Date> parseIso8601(std::string_view text);

} // namespace typlark::core
