// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "Result.h"

// The one JSON text form of every library file, so files are stable, compare
// well line by line and read back the same.
namespace typlark::core::JSONCoding {

// Pretty-printed with two-space indentation, keys sorted (byte order), "/"
// written as is, non-ASCII written as UTF-8 (invalid UTF-8 in a string
// becomes U+FFFD), numbers with an integral value written without a fraction
// ("3", not "3.0"). The text ends with one newline.
std::string encode(const nlohmann::json& value);

// Reads one JSON value (surrounding whitespace allowed). A duplicate key keeps
// its last value. Malformed text is a DecodeError naming line and column.
Result<nlohmann::json, DecodeError> parse(std::string_view text);

} // namespace typlark::core::JSONCoding
