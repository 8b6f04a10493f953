// SPDX-License-Identifier: GPL-3.0-or-later
#include "CSV.h"

#include <algorithm>
#include <array>
#include <map>

namespace typlark::importers {

namespace {

// The layout is read from the first rows: enough to see a pattern.
constexpr std::size_t sampleRows = 50;

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

} // namespace

void CSV::forEachRow(std::string_view text, char separator, const std::function<bool(Row&)>& take)
{
    // Byte-wise is enough: the quote, the separator, CR and LF are ASCII and
    // never occur inside a multi-byte UTF-8 sequence.
    Row row;
    std::string field;
    bool quoted = false;
    auto finish = [&]() {
        row.push_back(std::move(field));
        field.clear();
        // A blank line gives no row.
        const bool blank = row.size() == 1 && row.front().empty();
        const bool more = blank || take(row);
        row.clear();
        return more;
    };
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
            if (!finish()) {
                return;
            }
        } else {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        finish();
    }
}

std::size_t CSV::lineCount(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::vector<CSV::Row> CSV::parse(std::string_view text, char separator)
{
    std::vector<Row> rows;
    forEachRow(text, separator, [&rows](Row& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

std::optional<CSV::Layout> CSV::detectLayout(std::string_view text, char preferred)
{
    // Each separator is scored by the share of rows that agree on one
    // number of fields: a wrong separator also breaks quoted line breaks
    // into rows of their own, so a count of rows alone would favour it.
    const std::array<char, 4> order{preferred, ',', ';', '\t'};
    std::optional<Layout> best;
    std::size_t bestAgreeing = 0;
    std::size_t bestRows = 1;
    for (const char separator : order) {
        std::map<std::size_t, std::size_t> histogram;
        std::size_t rows = 0;
        forEachRow(text, separator, [&](Row& row) {
            ++histogram[row.size()];
            return ++rows < sampleRows;
        });
        // The most common number of fields; the smaller one wins a tie.
        std::size_t fields = 0;
        std::size_t agreeing = 0;
        for (const auto& [count, many] : histogram) {
            if (many > agreeing) {
                fields = count;
                agreeing = many;
            }
        }
        if (fields < 2) {
            continue;
        }
        const std::size_t share = agreeing * bestRows;
        const std::size_t bestShare = bestAgreeing * rows;
        if (!best || share > bestShare || (share == bestShare && agreeing > bestAgreeing)) {
            best = Layout{separator, fields};
            bestAgreeing = agreeing;
            bestRows = rows;
        }
    }
    return best;
}

core::Result<CSV::Table, ImportError> CSV::open(std::string_view bytes, const std::string& fileName, char preferred,
                                                text::Legacy legacy)
{
    Table table;
    std::string converted;
    const auto text = text::decodeText(bytes, converted, legacy);
    if (!text) {
        const bool binary = bytes.find('\0') != std::string_view::npos;
        return ImportError::unreadable(fileName, binary ? "not plain text; save it as UTF-8 text" : "not UTF-8 text");
    }
    if (isBlank(*text)) {
        return ImportError::empty(fileName);
    }
    const auto layout = detectLayout(*text, preferred);
    if (!layout) {
        return ImportError::unreadable(fileName,
                                       "no line splits into an abbreviation and a text at a comma, "
                                       "semicolon or tab");
    }
    if (text->data() == converted.data()) {
        table.converted = std::move(converted);
    } else {
        table.bytes = *text;
    }
    table.layout = *layout;
    return table;
}

std::string CSV::tooManyFields(std::size_t fields)
{
    return "its lines have " + std::to_string(fields) + " fields, not an abbreviation, a text and a label";
}

std::optional<std::string> CSV::LeftOut::sentence() const
{
    const std::size_t total = unsplit + noAbbreviation + noText;
    if (total == 0) {
        return std::nullopt;
    }
    std::string text = std::to_string(total) + (total == 1 ? " row was" : " rows were") + " left out:";
    const char* comma = " ";
    auto add = [&](std::size_t count, const char* what) {
        if (count > 0) {
            text += comma + std::to_string(count) + " " + what;
            comma = ", ";
        }
    };
    add(noAbbreviation, "without an abbreviation");
    add(noText, "without a text");
    add(unsplit,
        unsplit == 1 ? "that does not split into an abbreviation and a text"
                     : "that do not split into an abbreviation and a text");
    return text + ".";
}

} // namespace typlark::importers
