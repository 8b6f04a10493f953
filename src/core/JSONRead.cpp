// SPDX-License-Identifier: GPL-3.0-or-later
#include "JSONRead.h"

#include <cmath>

namespace typlark::core::jsonread {

std::string typeNoun(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a Boolean";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "a whole number";
    case Json::value_t::number_float:
        return "a number";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    // This case covers value types with no noun above, such as nlohmann's discarded and binary
    // values.
    default:
        return "no JSON value";
    }
}

const Json& object(const Json& value)
{
    if (!value.is_object()) {
        fail(DecodeError::wrongType("an object", typeNoun(value)));
    }
    return value;
}

const Json* present(const Json& obj, std::string_view key)
{
    const auto it = obj.find(key);
    // A key holding null counts as absent. optional() then gives no value, and required() reports
    // it as missing.
    if (it == obj.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

std::string string(const Json& value)
{
    if (!value.is_string()) {
        fail(DecodeError::wrongType("a string", typeNoun(value)));
    }
    return value.get<std::string>();
}

bool boolean(const Json& value)
{
    if (!value.is_boolean()) {
        fail(DecodeError::wrongType("true or false", typeNoun(value)));
    }
    return value.get<bool>();
}

std::int64_t integer(const Json& value)
{
    // nlohmann's is_number_integer is also true for unsigned numbers, so those are left to the
    // range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // An unsigned value above INT64_MAX falls through to the failure.
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(u);
        }
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        // A double is accepted when it is whole and within [-2^63, 2^63), so 5.0 gives 5. Any
        // other number, 5.5 included, is reported as "a number out of range".
        if (std::isfinite(d) && std::trunc(d) == d && d >= -kLimit && d < kLimit) {
            return static_cast<std::int64_t>(d);
        }
    }
    fail(DecodeError::wrongType("a whole number", value.is_number() ? "a number out of range" : typeNoun(value)));
}

double number(const Json& value)
{
    if (!value.is_number()) {
        fail(DecodeError::wrongType("a number", typeNoun(value)));
    }
    return value.get<double>();
}

Date date(const Json& value)
{
    // A value that is not a string fails as a wrong type before any date parsing. A string that
    // does not parse fails with its text in the error.
    const std::string text = string(value);
    const auto parsed = parseIso8601(text);
    if (!parsed) {
        fail(DecodeError::badDate(text));
    }
    return *parsed;
}

Uuid uuid(const Json& value)
{
    const std::string text = string(value);
    const auto parsed = Uuid::fromString(text);
    if (!parsed) {
        fail(DecodeError::badUuid(text));
    }
    return *parsed;
}

Bytes base64(const Json& value)
{
    // Unlike dates and UUIDs, a bad base64 string is reported without its text.
    const auto parsed = base64Decode(string(value));
    if (!parsed) {
        fail(DecodeError::badBase64());
    }
    return *parsed;
}

std::vector<std::string> strings(const Json& value)
{
    // Through array(), a failing element's error names its index.
    return array(value, [](const Json& item) { return string(item); });
}

} // namespace typlark::core::jsonread
