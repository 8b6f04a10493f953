// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Base64.h"
#include "core/Date.h"
#include "core/Result.h"

namespace typlark::importers {

// One decoded property-list value, XML or binary.
struct Plist {
    struct Entry;
    using Array = std::vector<Plist>;
    // Keys in file order; a repeated key keeps every entry, lookups take the
    // first. (Not a vector of pairs: a pair may not hold a Plist before the
    // type is complete, which clang enforces.)
    using Dict = std::vector<Entry>;
    using Value =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, core::Bytes, core::Date, Array, Dict>;

    Value value;

    const Dict* dict() const { return std::get_if<Dict>(&value); }
    const Array* array() const { return std::get_if<Array>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const core::Bytes* data() const { return std::get_if<core::Bytes>(&value); }
    const core::Date* date() const { return std::get_if<core::Date>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }
    // An integer, or a real with no fraction.
    std::optional<std::int64_t> integer() const;

    // The first entry of a dictionary under the key; null for anything else.
    const Plist* find(std::string_view key) const;
    const std::string* findString(std::string_view key) const;
    const Dict* findDict(std::string_view key) const;
    const Array* findArray(std::string_view key) const;

    // Decodes a binary ("bplist00") or XML property list. Nesting deeper
    // than 64 levels, a loop of references or an expansion past a few
    // million values is refused; the error says which, in a few words.
    static core::Result<Plist, std::string> parse(std::string_view bytes);
};

// A dictionary's key and its value.
struct Plist::Entry {
    Entry(std::string key, Plist item)
        : first(std::move(key))
        , second(std::move(item))
    {
    }

    std::string first;
    Plist second;
};

} // namespace typlark::importers
