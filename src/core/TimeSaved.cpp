// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeSaved.h"

#include <cmath>

namespace typlark::core::TimeSaved {

// Five characters count as one word. For example, 600 characters at 40 words per minute is 600 /
// 200 = 3 minutes.
double minutes(std::int64_t characters, std::int64_t wordsPerMinute)
{
    if (characters < 1 || wordsPerMinute < 1) {
        return 0;
    }
    return static_cast<double>(characters) / (static_cast<double>(wordsPerMinute) * 5.0);
}

std::string words(double minutes)
{
    const double rounded = std::round(minutes); // halves away from zero
    // The negated test also catches NaN. NaN, negatives and anything under 0.5 all read "Under a
    // minute".
    if (!(rounded >= 1)) {
        return "Under a minute";
    }
    // Beyond any real total; keeps the conversion defined.
    const auto m = rounded < 9.0e15 ? static_cast<std::int64_t>(rounded) : std::int64_t{9'000'000'000'000'000};
    if (m < 60) {
        return std::to_string(m) + " min";
    }
    // 125 minutes splits into 2 hours with 5 left, giving "2 hr 5 min"; 120 gives "2 hr".
    const std::int64_t h = m / 60;
    const std::int64_t r = m % 60;
    if (r == 0) {
        return std::to_string(h) + " hr";
    }
    return std::to_string(h) + " hr " + std::to_string(r) + " min";
}

} // namespace typlark::core::TimeSaved
