// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ImportError.h"
#include "TextTools.h"
#include "core/Result.h"

namespace typlark::importers {

// A quote-aware tokenizer for comma-, semicolon- and tab-separated tables.
// Fields are never trimmed; an unterminated quote runs to the end of the
// text; blank lines give no row.
struct CSV {
    using Row = std::vector<std::string>;
    static std::vector<Row> parse(std::string_view text, char separator);
    // Hands each row to `take` in order, one row at a time, so a large table
    // is never held whole; `take` returns false to stop.
    static void forEachRow(std::string_view text, char separator, const std::function<bool(Row&)>& take);
    // The number of line breaks, a bound on the rows a reader will find
    // (plus one), for reserving room.
    static std::size_t lineCount(std::string_view text);

    // How a table's rows split: the separator and the number of fields most
    // of its first rows have.
    struct Layout {
        char separator = ',';
        std::size_t fields = 0;
        bool operator==(const Layout&) const = default;
    };
    // Of comma, semicolon and tab, the separator that splits the most of the
    // first rows into one same number of fields, two or more; `preferred`
    // wins a tie. None when no separator splits them.
    static std::optional<Layout> detectLayout(std::string_view text, char preferred);

    // A table file ready to read: its text as UTF-8 and how its rows split.
    // The text is the bytes given when they were UTF-8 already (they must
    // outlive the table), else the converted copy the table holds.
    struct Table {
        std::optional<std::string> converted;
        std::string_view bytes;
        Layout layout;

        std::string_view text() const { return converted ? std::string_view(*converted) : bytes; }
    };
    // Decodes a table file (a byte-order mark decides UTF-16 or UTF-32;
    // other text that is not UTF-8 is read as `legacy` says) and finds its
    // layout. Refused with a sentence when the bytes are not text
    // or no row splits; `empty` when there is no row at all.
    static core::Result<Table, ImportError> open(std::string_view bytes, const std::string& fileName, char preferred,
                                                 text::Legacy legacy);
    // The detail of a table whose rows have more fields than a snippet's
    // abbreviation, text and label, with no header naming them.
    static std::string tooManyFields(std::size_t fields);

    // Rows a reader left out, by why.
    struct LeftOut {
        std::size_t unsplit = 0;
        std::size_t noAbbreviation = 0;
        std::size_t noText = 0;
        // "3 rows were left out: 1 without an abbreviation, 2 that do not
        // split into an abbreviation and a text." None when none was.
        std::optional<std::string> sentence() const;
    };
};

} // namespace typlark::importers
