// SPDX-License-Identifier: GPL-3.0-or-later
#include "CSVImporter.h"

#include <algorithm>

#include "CSV.h"
#include "InputFile.h"
#include "OneGroupPlan.h"
#include "TextTools.h"
#include "core/Unicode.h"

namespace typlark::importers {

bool CSVImporter::canImport(const std::filesystem::path& url) const
{
    // Only the extension is checked here; the content is checked later, in planFromText.
    const std::string ext = input::extensionOf(url);
    return ext == "csv" || ext == "tsv" || ext == "txt";
}

PlanResult CSVImporter::plan(const std::filesystem::path& url) const
{
    const std::string fileName = input::nameOf(url);
    auto data = input::readFile(url);
    if (!data) {
        return data.error();
    }
    // A .csv file prefers a comma, and .tsv and .txt prefer a tab. This only breaks a tie in
    // layout detection; the detected separator decides.
    return planFromText(*data, fileName, input::extensionOf(url) == "csv" ? ',' : '\t');
}

PlanResult CSVImporter::planFromText(std::string_view data, const std::string& fileName, char separator)
{
    auto table = CSV::open(data, fileName, separator, text::Legacy::refuse);
    if (!table) {
        return table.error();
    }
    // Beyond abbreviation, text and label there is no column to map, so a wider table is refused
    // rather than guessed at.
    if (table->layout.fields > 3) {
        return ImportError::unreadable(fileName, CSV::tooManyFields(table->layout.fields));
    }
    const core::Date now = core::currentDate();
    std::vector<core::Snippet> snippets;
    // The reservation is capped at maxTableRows, so a huge file does not reserve room for rows
    // that will never be kept.
    snippets.reserve(std::min(CSV::lineCount(table->text()), input::maxTableRows));
    CSV::LeftOut leftOut;
    std::size_t rows = 0;
    const auto unclosed = CSV::forEachRow(
        table->text(), table->layout.separator,
        [&](CSV::Row& row) {
            // Every row counts, the header included. Stopping at maxTableRows + 1 lets the check
            // after the loop tell that the limit was passed.
            if (++rows > input::maxTableRows) {
                return false;
            }
            if (row.size() < 2) {
                ++leftOut.unsplit;
                return true;
            }
            // Only the abbreviation is trimmed. The text and the label keep their spaces as
            // written.
            std::string abbreviation = text::trimWhitespace(row[0]);
            const std::string lower = core::unicode::lowercased(abbreviation);
            // A first row titled "abbreviation" or "shortcut", compared case-insensitively, is a
            // header and is skipped without being counted as left out. An empty abbreviation is
            // still imported.
            if (lower == "abbreviation" || lower == "shortcut") {
                return true;
            }
            if (row[1].empty()) {
                ++leftOut.noText;
                return true;
            }
            // An empty or missing third column falls back to the abbreviation as the label.
            std::string label = row.size() > 2 && !row[2].empty() ? std::move(row[2]) : abbreviation;
            snippets.push_back(oneGroup::snippet(std::move(abbreviation), std::move(row[1]), std::move(label), now));
            return true;
        },
        table->layout.quotes);
    if (rows > input::maxTableRows) {
        return ImportError::unreadable(fileName, std::string(input::tooManyRows));
    }
    // The rows after it would all be one snippet's text.
    if (unclosed) {
        return ImportError::unreadable(fileName, CSV::unclosedQuote(*unclosed));
    }
    // The snippets now own their strings, which were moved out of the rows, so the table's
    // converted copy can be freed before the plan is built.
    table.value().converted.reset();
    if (snippets.empty()) {
        return ImportError::empty(fileName);
    }
    ImportPlan plan = oneGroup::plan(name, fileName, input::stemOf(fileName), std::move(snippets));
    if (auto sentence = leftOut.sentence()) {
        plan.notices.push_back(std::move(*sentence));
    }
    oneGroup::noteMissingAbbreviations(plan);
    return plan;
}

} // namespace typlark::importers
