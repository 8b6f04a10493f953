// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace typlark::core {

// Why a JSON text or value could not be read as a record, and where.
// `path` names the offending value from the value being read, for example
// "snippets[2].timing"; readers of enclosing values prefix it with their own
// key as the error travels up.
struct DecodeError {
    enum class Kind {
        malformedJson, // the text is not JSON at all
        missingKey, // a required key is missing or null
        wrongType, // a value of the wrong JSON type
        unknownValue, // a string that is not one of an enumeration's values
        badDate, // a string that is not an ISO 8601 date-time
        badBase64, // a string that is not padded standard Base64
        badUuid, // a string that is not a UUID
    };

    Kind kind = Kind::malformedJson;
    std::string path;
    // wrongType: the expected type ("a string"), then a tab, then what was
    // found ("a number"); unknownValue, badDate, badUuid: the string as read;
    // malformedJson: the parser's reason with line and column.
    std::string detail;

    static DecodeError malformed(std::string reason);
    static DecodeError missing(std::string_view key);
    static DecodeError wrongType(std::string_view expected, std::string_view found);
    static DecodeError unknownValue(std::string_view value);
    static DecodeError badDate(std::string_view value);
    static DecodeError badBase64();
    static DecodeError badUuid(std::string_view value);

    // The same error, seen from the object that holds `key` / from the array
    // that holds the value at `index`.
    DecodeError inKey(std::string_view key) const;
    DecodeError atIndex(std::size_t index) const;

    // One short sentence for the user.
    std::string message() const;

    bool operator==(const DecodeError&) const = default;
};

} // namespace typlark::core
