// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/Date.h"
#include "core/FlightFields.h"

namespace typlark::app {

// Typed reads of one flight-log record's fields. The log can be edited or
// damaged by hand, so a field of the wrong JSON type reads as absent, and a
// number is clamped before it becomes an integer: no cast ever sees a value
// it cannot hold.
// Gets each flight-log record in turn, newest first; false stops the walk.
using RecordVisitor = std::function<bool(const core::FlightFields&)>;
// Walks the records that can reach `since` (older ones may come too).
using RecordSource = std::function<void(core::Date since, const RecordVisitor&)>;

namespace RecordFields {
// Counts above this (in either direction) are clamped; a sum of a whole
// log's worth of them still fits in 64 bits.
inline constexpr std::int64_t maxCount = 1'000'000'000'000;
// Insertion times above this (about eleven days) are clamped.
inline constexpr double maxMilliseconds = 1e9;

// The text under `key`, when it is a JSON string. The view points into the
// record.
std::optional<std::string_view> text(const core::FlightFields& record, std::string_view key);
// A JSON number under `key`, truncated toward zero and clamped to
// ±maxCount; absent when missing, not a number or not finite.
std::optional<std::int64_t> count(const core::FlightFields& record, std::string_view key);
// A finite JSON number under `key`, clamped to ±maxMilliseconds.
std::optional<double> milliseconds(const core::FlightFields& record, std::string_view key);
// "ts" read as an internet date-time, with or without fractional seconds.
std::optional<core::Date> timestamp(const core::FlightFields& record);
} // namespace RecordFields

} // namespace typlark::app
