// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordFields.h"

#include <algorithm>
#include <cmath>

namespace typlark::app {

namespace {

// Looks a key up only when the record is a JSON object. Any other JSON type, or a missing key,
// gives null, so the getters below treat odd records as lacking the field.
const nlohmann::json* field(const nlohmann::json& record, std::string_view key)
{
    if (!record.is_object()) {
        return nullptr;
    }
    // Searching the object map directly gives end() for a missing key instead of throwing or
    // inserting it.
    const auto& object = record.get_ref<const nlohmann::json::object_t&>();
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

} // namespace

std::optional<std::string_view> RecordFields::text(const nlohmann::json& record, std::string_view key)
{
    const auto* value = field(record, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    // The view points into the record's own string, so it is valid only while that record lives.
    return std::string_view(value->get_ref<const std::string&>());
}

std::optional<std::int64_t> RecordFields::count(const nlohmann::json& record, std::string_view key)
{
    const auto* value = field(record, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Signed integers are clamped to ±maxCount. Unsigned ones are handled separately because a
    // value above the int64 range would wrap if read as signed.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return std::clamp<std::int64_t>(value->get<std::int64_t>(), -maxCount, maxCount);
    }
    if (value->is_number_unsigned()) {
        return static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), maxCount));
    }
    // Floats are clamped and then cut toward zero: 3.9 gives 3 and −3.9 gives −3. NaN and the
    // infinities give no value.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        const double bound = static_cast<double>(maxCount);
        return static_cast<std::int64_t>(std::trunc(std::clamp(number, -bound, bound)));
    }
    return std::nullopt;
}

std::optional<double> RecordFields::milliseconds(const nlohmann::json& record, std::string_view key)
{
    const auto* value = field(record, key);
    // Any JSON number, integer or float, is read as a double and clamped to ±maxMilliseconds.
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return std::clamp(number, -maxMilliseconds, maxMilliseconds);
}

std::optional<core::Date> RecordFields::timestamp(const nlohmann::json& record)
{
    const auto ts = text(record, "ts");
    // A missing or non-string "ts", or one that fails to parse, gives no timestamp.
    return ts ? core::parseIso8601(*ts) : std::nullopt;
}

} // namespace typlark::app
