// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace typlark::core {

// The top-level members of one flight-log line, read without building a JSON
// document: a window opening a month of the log reads a hundred thousand
// lines, and a document per line costs a dozen allocations. A reader is
// reused from line to line, so its buffers stop growing after the first few.
//
// A line reads when nlohmann's parser would take it as one object: the same
// grammar, UTF-8 checks and number types (a non-negative integer is
// unsigned, an integer that does not fit is a float). One difference: a
// number too large for a double ("1e999", typed by hand) reads as an
// infinite float where nlohmann rejects the whole line; the readers of a
// field take it as absent, and the rest of the event survives. When a key
// repeats, the last one counts.
class FlightFields {
public:
    enum class Type { null, boolean, integer, unsignedInteger, floating, string, array, object };

    struct Value {
        Type type = Type::null;
        // The decoded text of a string.
        std::string_view text;
        bool boolean = false;
        std::int64_t integer = 0;
        std::uint64_t unsignedInteger = 0;
        double floating = 0;

        bool isNumber() const
        {
            return type == Type::integer || type == Type::unsignedInteger || type == Type::floating;
        }
        // Any number as a double (a huge integer rounds).
        double number() const;
    };

    // Reads one line. False, with no fields, unless it is one JSON object.
    // The values may point into `line`: keep it until the next parse.
    bool parse(std::string_view line);

    const Value* find(std::string_view key) const;
    // The value under `key` when it is a string.
    std::optional<std::string_view> text(std::string_view key) const;

    const std::vector<std::pair<std::string_view, Value>>& fields() const { return m_fields; }

private:
    std::vector<std::pair<std::string_view, Value>> m_fields;
    // Decoded strings that held escapes; reserved to the line's length first,
    // so it never moves while the views into it are made.
    std::string m_decoded;
    // Whether each open nested value is an object, while one is skipped.
    std::vector<bool> m_nesting;
};

} // namespace typlark::core
