// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "Result.h"

namespace typlark::core {

// A set of characters, each element the UTF-8 text of one character in NFC
// form (so canonically equivalent spellings are one element).
using CharacterSet = std::set<std::string>;

// The keys that end an abbreviation, as stored in snippets, groups and the
// settings.
struct Terminators {
    bool tab = false;
    bool space = false;
    bool newline = false; // both U+000D and U+000A
    bool punctuation = false; // each of punctuationCharacters
    std::string custom; // further characters, one after another

    // . , ; : ! ? ) ] } " '
    static constexpr std::string_view punctuationCharacters = ".,;:!?)]}\"'";

    // Tab only: the library's default.
    static Terminators standard();
    // Tab, space, newline and punctuation.
    static Terminators anyDelimiter();

    CharacterSet characters() const;
    bool isEmpty() const;
    // "Tab or Space", for sentences.
    std::string word() const;
    // The same phrase with each named key marked "[[Tab]]" for key caps.
    std::string keysMarkup() const;

    // "Tab", "Space", "Return" for CR and LF; any other character as itself.
    static std::string nameOf(std::string_view character);
    // "nothing", "a", "a or b", "a, b, and c".
    static std::string list(const std::vector<std::string>& items);

    // All five keys are required; unknown keys are dropped.
    nlohmann::json toJson() const;
    static Result<Terminators, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const Terminators&) const = default;
};

} // namespace typlark::core
