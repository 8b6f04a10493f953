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
// text; blank lines give no row. A line ends at LF, CR LF or a lone CR.
struct CSV {
    using Row = std::vector<std::string>;
    // How a quote is written inside a quoted field: doubled ("") as in
    // RFC 4180, or after a backslash (\") as some exporters write it.
    enum class Quotes { doubled, backslash };
    static std::vector<Row> parse(std::string_view text, char separator, Quotes quotes = Quotes::doubled);
    // Hands each row to `take` in order, one row at a time, so a large table
    // is never held whole; `take` returns false to stop. Returns the line on
    // which a quoted field opened that the text never closes (counted from
    // 1), none when every quote closed or `take` stopped early.
    static std::optional<std::size_t> forEachRow(std::string_view text, char separator,
                                                 const std::function<bool(Row&)>& take,
                                                 Quotes quotes = Quotes::doubled);
    // The number of line ends, a bound on the rows a reader will find
    // (plus one), for reserving room.
    static std::size_t lineCount(std::string_view text);
    // Whether a quoted field holds \" followed by more of the field: read
    // with doubled quotes, that field would close there and the rest of the
    // row would be garbled.
    static bool escapesQuotesWithBackslash(std::string_view text, char separator);

    // How a table's rows split: the separator, the number of fields most of
    // its first rows have and how quotes are written inside fields.
    struct Layout {
        char separator = ',';
        std::size_t fields = 0;
        Quotes quotes = Quotes::doubled;
        bool operator==(const Layout&) const = default;
    };
    // Of comma, semicolon and tab, the separator that splits the most of the
    // first rows into one same number of fields, two or more; `preferred`
    // wins a tie. None when no separator splits them.
    static std::optional<Layout> detectLayout(std::string_view text, char preferred);
    // The sentence refusing Typinator's text export, known by the lines
    // at its top that declare its escapes.
    static std::string typinatorTextExport(const std::string& fileName);
    // The detail of a table whose last quoted field never closes.
    static std::string unclosedQuote(std::size_t line);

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
