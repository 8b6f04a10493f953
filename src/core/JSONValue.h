// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace typlark::core {

// Any JSON value. nlohmann's value already behaves as the library needs:
// objects keep their keys sorted, numbers compare by value across integer
// and floating forms (so 0 == -0 and 1 == 1.0), arrays compare in order.
// Integers are kept exactly, also beyond 2^53.
using JSONValue = nlohmann::json;

// The keys of a record's JSON object that this version does not know, with
// their values, kept so that saving loses nothing.
using ExtraKeys = std::map<std::string, JSONValue>;

// Every key of `object` that is not in `known`, with its value (null values
// included). `object` must be a JSON object; anything else gives no keys.
ExtraKeys unknownFields(const JSONValue& object, const std::set<std::string_view>& known);

// Writes every entry of `extra` into `object`, replacing a key written
// before under the same name.
void encodeUnknownFields(JSONValue& object, const ExtraKeys& extra);

} // namespace typlark::core
