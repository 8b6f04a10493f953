// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordFields.h"

#include <algorithm>
#include <cmath>

namespace typlark::app {

using Type = core::FlightFields::Type;

std::optional<std::string_view> RecordFields::text(const core::FlightFields& record, std::string_view key)
{
    return record.text(key);
}

std::optional<std::int64_t> RecordFields::count(const core::FlightFields& record, std::string_view key)
{
    const auto* value = record.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Each stored type is handled on its own. An unsigned value is capped in unsigned arithmetic
    // before the cast, so 2^64-1 becomes maxCount instead of wrapping to a negative number.
    switch (value->type) {
    case Type::integer:
        return std::clamp<std::int64_t>(value->integer, -maxCount, maxCount);
    case Type::unsignedInteger:
        return static_cast<std::int64_t>(std::min<std::uint64_t>(value->unsignedInteger, maxCount));
    case Type::floating: {
        const double number = value->floating;
        // Infinity and NaN read as absent, so the clamp and cast below only ever see finite
        // values. A finite value is clamped and then truncated toward zero: -2.7 gives -2, and
        // 3e12 gives maxCount.
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        const double bound = static_cast<double>(maxCount);
        return static_cast<std::int64_t>(std::trunc(std::clamp(number, -bound, bound)));
    }
    // Any other stored type reads as absent.
    default:
        return std::nullopt;
    }
}

std::optional<double> RecordFields::milliseconds(const core::FlightFields& record, std::string_view key)
{
    const auto* value = record.find(key);
    if (value == nullptr || !value->isNumber()) {
        return std::nullopt;
    }
    const double number = value->number();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return std::clamp(number, -maxMilliseconds, maxMilliseconds);
}

std::optional<core::Date> RecordFields::timestamp(const core::FlightFields& record)
{
    const auto ts = record.text("ts");
    // A missing or non-text "ts" gives nothing; otherwise the result is whatever parseIso8601
    // returns.
    return ts ? core::parseIso8601(*ts) : std::nullopt;
}

} // namespace typlark::app
