// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace typlark::importers {

// A quote-aware tokenizer for comma- and tab-separated tables. Fields are
// never trimmed; an unterminated quote runs to the end of the text; blank
// lines give no row.
struct CSV {
    using Row = std::vector<std::string>;
    static std::vector<Row> parse(std::string_view text, char separator);
};

} // namespace typlark::importers
