// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base64.h"
#include "Date.h"
#include "DecodeError.h"
#include "RawEnum.h"
#include "Result.h"
#include "Uuid.h"

// Helpers for the core's record readers. A reader throws `Failure` from deep
// inside a record; `decoding` turns it back into a Result at the record's
// public fromJson, so no exception leaves the core. Every enclosing reader
// adds its key or index to the error's path on the way up.
namespace typlark::core::jsonread {

using Json = nlohmann::json;

struct Failure {
    DecodeError error;
};

[[noreturn]] inline void fail(DecodeError error)
{
    throw Failure{std::move(error)};
}

// Runs a reading function and returns its value or the error it raised.
template <typename T, typename F> Result<T, DecodeError> decoding(F&& read)
{
    try {
        return read();
    } catch (const Failure& failure) {
        return failure.error;
    }
}

// The noun used in messages for the type of a JSON value ("a number").
std::string typeNoun(const Json& value);

// The value as an object; throws a wrong-type failure otherwise.
const Json& object(const Json& value);
// The value under `key`, or nullptr when the key is missing or holds null.
const Json* present(const Json& object, std::string_view key);

// Plain conversions of one value; failures carry no path of their own.
std::string string(const Json& value);
bool boolean(const Json& value);
// A whole number within the signed 64-bit range (5.0 counts; 5.5 does not).
std::int64_t integer(const Json& value);
double number(const Json& value);
Date date(const Json& value);
Uuid uuid(const Json& value);
Bytes base64(const Json& value);
std::vector<std::string> strings(const Json& value);

template <typename E> E enumeration(const Json& value)
{
    const std::string raw = string(value);
    const auto parsed = fromRaw<E>(raw);
    if (!parsed) {
        fail(DecodeError::unknownValue(raw));
    }
    return *parsed;
}

// Runs `read` for the value under `key`, adding the key to a failure's path.
template <typename F> auto inKey(std::string_view key, F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (Failure& failure) {
        failure.error = failure.error.inKey(key);
        throw;
    }
}

// The value under `key` read with `convert`, or no value when the key is
// missing or null.
template <typename F>
auto optional(const Json& obj, std::string_view key, F&& convert) -> std::optional<decltype(convert(obj))>
{
    const Json* value = present(obj, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return inKey(key, [&] { return convert(*value); });
}

// The value under `key` read with `convert`; a missing or null key fails.
template <typename F> auto required(const Json& obj, std::string_view key, F&& convert) -> decltype(convert(obj))
{
    const Json* value = present(obj, key);
    if (value == nullptr) {
        fail(DecodeError::missing(key));
    }
    return inKey(key, [&] { return convert(*value); });
}

// Every element of an array read with `convert`, failures naming the index.
template <typename F> auto array(const Json& value, F&& convert) -> std::vector<decltype(convert(value))>
{
    if (!value.is_array()) {
        fail(DecodeError::wrongType("an array", typeNoun(value)));
    }
    std::vector<decltype(convert(value))> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            out.push_back(convert(value[i]));
        } catch (Failure& failure) {
            failure.error = failure.error.atIndex(i);
            throw;
        }
    }
    return out;
}

// Reads a nested record through its Result-returning fromJson, so its
// failure joins the path of the record being read.
template <typename T> T record(const Json& value)
{
    auto result = T::fromJson(value);
    if (!result) {
        fail(result.error());
    }
    return std::move(result).value();
}

} // namespace typlark::core::jsonread
