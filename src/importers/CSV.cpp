// SPDX-License-Identifier: GPL-3.0-or-later
#include "CSV.h"

#include <algorithm>

namespace typlark::importers {

std::vector<CSV::Row> CSV::parse(std::string_view text, char separator)
{
    // Byte-wise is enough: the quote, the separator, CR and LF are ASCII and
    // never occur inside a multi-byte UTF-8 sequence.
    std::vector<Row> rows;
    Row row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
                continue;
            }
            quoted = false;
            continue;
        }
        if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r') {
            continue;
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    std::erase_if(rows, [](const Row& r) { return r.size() == 1 && r.front().empty(); });
    return rows;
}

} // namespace typlark::importers
