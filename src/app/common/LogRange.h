// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Date.h"

namespace typlark::app {

// A day range: a count of calendar days back from today, today included
// (1 is today only).
namespace LogRange {
// The first instant of the range: local midnight `days - 1` days before
// today.
core::Date since(std::int64_t days, core::Date now);
// "today", "in the last year" (365), else "in the last <n> days".
std::string phrase(std::int64_t days);
// Why fewer days are shown than `days` asks for, with a link to the setting;
// none when the log keeps everything or at least the whole range.
std::optional<std::string> retentionNote(std::int64_t days, std::int64_t retention);
// The days actually covered: the retention when it is above 0 and below
// the picked range, else the range.
std::int64_t covered(std::int64_t range, std::int64_t retention);
} // namespace LogRange

} // namespace typlark::app
