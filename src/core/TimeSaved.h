// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// Typing saved, in minutes and in the words the statistics show.
namespace typlark::core::TimeSaved {

// The minutes it takes to type `characters` at `wordsPerMinute`, a word
// counting as five characters; 0 when either is below 1.
double minutes(std::int64_t characters, std::int64_t wordsPerMinute);

// "Under a minute", "5 min", "2 hr", "1 hr 5 min" (rounded, halves up).
std::string words(double minutes);

} // namespace typlark::core::TimeSaved
