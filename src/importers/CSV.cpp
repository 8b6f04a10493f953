// SPDX-License-Identifier: GPL-3.0-or-later
#include "CSV.h"

#include <algorithm>
#include <array>
#include <map>

namespace typlark::importers {

namespace {

// The layout is read from the first rows: enough to see a pattern.
constexpr std::size_t sampleRows = 50;

// Only ASCII spaces, tabs and line ends count as blank. An empty text is blank too, because all_of
// holds over no characters.
bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Typinator's text export opens with lines that declare how it escapes
// tabs and line breaks ("tab=\t", "return=\r", "newline=\n"); read as a
// table, every multi-line text would keep those escapes and its macros.
bool isTypinatorTextExport(std::string_view text)
{
    // Only the first eight lines are checked, and each line must be exactly one of the three
    // declarations. Two matches are enough, so an export that leaves one of them out is still
    // recognised.
    int declarations = 0;
    std::size_t start = 0;
    for (int line = 0; line < 8 && start < text.size(); ++line) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view content = text.substr(start, end - start);
        if (content == R"(tab=\t)" || content == R"(return=\r)" || content == R"(newline=\n)") {
            ++declarations;
        }
        // This steps past CR LF as one line end and past a lone CR or LF as one. At the end of the
        // text, end equals size, so start goes past it and the loop stops.
        start = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
    }
    return declarations >= 2;
}

} // namespace

std::optional<std::size_t> CSV::forEachRow(std::string_view text, char separator, const std::function<bool(Row&)>& take,
                                           Quotes quotes)
{
    // Byte-wise is enough: the quote, the backslash, the separator, CR and
    // LF are ASCII and never occur inside a multi-byte UTF-8 sequence.
    Row row;
    // The parser keeps its state across characters: the field being built, the cells of the
    // current row, whether it is inside quotes, and the current line. quoteLine records where the
    // last quote opened.
    std::string field;
    bool quoted = false;
    std::size_t line = 1;
    std::size_t quoteLine = 0;
    // For example, an empty line gives the row [""], which is skipped and never reaches take. The
    // line "," gives ["", ""], which take does receive.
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
            // Line ends inside a quoted field are counted as well, so a later unclosed quote
            // reports its true line. A CR LF pair is counted once, at the LF.
            if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
                ++line;
            }
            // In backslash mode, \" gives a literal quote and the field stays open. In doubled
            // mode, the backslash is kept as text and the quote that follows closes the field.
            if (quotes == Quotes::backslash && c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
                continue;
            }
            if (c != '"') {
                field += c;
                continue;
            }
            // Two quotes in a row inside a quoted field give one literal quote. A single quote
            // ends the quoting, and any text after it up to the separator is added to the same
            // field.
            if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
                continue;
            }
            quoted = false;
            continue;
        }
        // A quote opens quoting only when the field is still empty. In ab"c the quote is kept as a
        // literal character.
        if (c == '"' && field.empty()) {
            quoted = true;
            quoteLine = line;
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n' || c == '\r') {
            ++line;
            if (!finish()) {
                return std::nullopt;
            }
        } else {
            field += c;
        }
    }
    // This emits a last line that has no line end. A text that ends in a newline leaves both field
    // and row empty here, so no extra row appears.
    if (!field.empty() || !row.empty()) {
        if (!finish()) {
            return std::nullopt;
        }
    }
    // An unclosed quote has already put the rest of the text into its field, and that field was
    // emitted as the last row above. The line where the quote opened is still reported, so the
    // caller can refuse the table.
    return quoted ? std::optional<std::size_t>(quoteLine) : std::nullopt;
}

std::size_t CSV::lineCount(std::string_view text)
{
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // This counts the same line ends the parser uses. For example, "a\r\nb" has one end and
        // gives 2, and an empty text gives 1.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++ends;
        }
    }
    return ends + 1;
}

bool CSV::escapesQuotesWithBackslash(std::string_view text, char separator)
{
    // This scans the text with the doubled-quote rules and looks for a \" that is followed by more
    // field text.
    bool quoted = false;
    bool fieldStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\' && i + 2 < text.size() && text[i + 1] == '"') {
                const char next = text[i + 2];
                // A \" followed by a separator, a line end or another quote could be a field
                // ending in a backslash, such as "C:\", so it is no evidence. For example, "say
                // \"hi\" now" is evidence, because h follows.
                if (next != separator && next != '\r' && next != '\n' && next != '"') {
                    return true;
                }
            }
            if (c == '"') {
                // A doubled quote is skipped as a pair, so "" is not taken as a closing quote.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    ++i;
                } else {
                    quoted = false;
                    fieldStart = false;
                }
            }
            continue;
        }
        if (c == '"' && fieldStart) {
            quoted = true;
        } else {
            // After a closing quote, fieldStart stays false until the next separator or line end.
            // So a quote met later in that field does not open a new quoted field.
            fieldStart = c == separator || c == '\n' || c == '\r';
        }
    }
    return false;
}

std::vector<CSV::Row> CSV::parse(std::string_view text, char separator, Quotes quotes)
{
    std::vector<Row> rows;
    // This collects every row and never stops early. Any unclosed-quote line that forEachRow
    // returns is dropped here.
    forEachRow(
        text, separator,
        [&rows](Row& row) {
            rows.push_back(std::move(row));
            return true;
        },
        quotes);
    return rows;
}

std::optional<CSV::Layout> CSV::detectLayout(std::string_view text, char preferred)
{
    // Each separator is scored by the share of rows that agree on one
    // number of fields: a wrong separator also breaks quoted line breaks
    // into rows of their own, so a count of rows alone would favour it.
    const std::array<char, 4> order{preferred, ',', ';', '\t'};
    // preferred is also tried first. If it equals one of the fixed separators, that separator is
    // scored twice. This is harmless, because only a strictly better score replaces the best.
    std::optional<Layout> best;
    std::size_t bestAgreeing = 0;
    // bestRows starts at 1, so the first separator that splits is compared against 0 and always
    // becomes the best.
    std::size_t bestRows = 1;
    for (const char separator : order) {
        std::map<std::size_t, std::size_t> histogram;
        std::size_t rows = 0;
        // The quoting style is chosen separately for each candidate separator, because whether \"
        // ends a field depends on what counts as a separator.
        const Quotes quotes = escapesQuotesWithBackslash(text, separator) ? Quotes::backslash : Quotes::doubled;
        forEachRow(
            text, separator,
            [&](Row& row) {
                ++histogram[row.size()];
                // Sampling stops once 50 rows have been counted, so rows is at most sampleRows.
                return ++rows < sampleRows;
            },
            quotes);
        // The most common number of fields; the smaller one wins a tie.
        std::size_t fields = 0;
        std::size_t agreeing = 0;
        for (const auto& [count, many] : histogram) {
            if (many > agreeing) {
                fields = count;
                agreeing = many;
            }
        }
        // Fewer than two fields means this separator never split the common rows, so it cannot
        // serve as a layout.
        if (fields < 2) {
            continue;
        }
        // The two ratios agreeing/rows and bestAgreeing/bestRows are compared by
        // cross-multiplying, with no division. For example, 20 of 20 tab rows gives 20×50=1000,
        // against 30 of 50 comma rows, 30×20=600, so tab wins.
        const std::size_t share = agreeing * bestRows;
        const std::size_t bestShare = bestAgreeing * rows;
        // When the shares are equal, more agreeing rows win. When both are equal, the earlier
        // candidate stays, which is how preferred wins a tie.
        if (!best || share > bestShare || (share == bestShare && agreeing > bestAgreeing)) {
            best = Layout{separator, fields, quotes};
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
    // decodeText either returns a view of the original bytes or fills converted and returns a view
    // of it. The check further down tells which one happened.
    const auto text = text::decodeText(bytes, converted, legacy);
    if (!text) {
        // A NUL byte is taken as a sign of a binary file, so the refusal can give a more useful
        // hint.
        const bool binary = bytes.find('\0') != std::string_view::npos;
        return ImportError::unreadable(fileName, binary ? "not plain text; save it as UTF-8 text" : "not UTF-8 text");
    }
    if (isBlank(*text)) {
        return ImportError::empty(fileName);
    }
    // This check runs before the layout is detected, because the export's tab-separated lines
    // would otherwise pass as a table.
    if (isTypinatorTextExport(*text)) {
        return ImportError::otherForm(fileName, typinatorTextExport(fileName));
    }
    const auto layout = detectLayout(*text, preferred);
    if (!layout) {
        return ImportError::unreadable(fileName,
                                       "no line splits into an abbreviation and a text at a comma, "
                                       "semicolon or tab");
    }
    // Comparing the data pointers shows whether the text lives in converted. Only then does the
    // table take the copy; otherwise it keeps a view of the caller's bytes.
    if (text->data() == converted.data()) {
        table.converted = std::move(converted);
    } else {
        table.bytes = *text;
    }
    table.layout = *layout;
    return table;
}

std::string CSV::typinatorTextExport(const std::string& fileName)
{
    return fileName
        + " is a text export from Typinator, which Typlark cannot read without garbling its line breaks and "
          "macros; it was not imported.";
}

std::string CSV::unclosedQuote(std::size_t line)
{
    return "the quote that opens a field on line " + std::to_string(line) + " is never closed";
}

std::string CSV::tooManyFields(std::size_t fields)
{
    return "its lines have " + std::to_string(fields) + " fields, not an abbreviation, a text and a label";
}

std::optional<std::string> CSV::LeftOut::sentence() const
{
    // Each reason counts separately, so total is their sum.
    const std::size_t total = unsplit + noAbbreviation + noText;
    if (total == 0) {
        return std::nullopt;
    }
    // For example, noText 1 alone gives "1 row was left out: 1 without a text."
    std::string text = std::to_string(total) + (total == 1 ? " row was" : " rows were") + " left out:";
    // The first reason follows the colon after a single space, and each later reason is preceded
    // by ", ".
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
