// SPDX-License-Identifier: GPL-3.0-or-later
#include "CSVImporter.h"

#include "CSV.h"
#include "InputFile.h"
#include "OneGroupPlan.h"
#include "TextTools.h"
#include "core/Unicode.h"

namespace typlark::importers {

bool CSVImporter::canImport(const std::filesystem::path& url) const
{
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
    return planFromText(*data, fileName, input::extensionOf(url) == "csv" ? ',' : '\t');
}

PlanResult CSVImporter::planFromText(std::string_view data, const std::string& fileName, char separator)
{
    if (data.starts_with("\xEF\xBB\xBF")) {
        data.remove_prefix(3);
    }
    if (!text::isUtf8(data)) {
        return ImportError::unreadable(fileName, "not UTF-8 text");
    }
    const core::Date now = core::currentDate();
    std::vector<core::Snippet> snippets;
    for (auto& row : CSV::parse(data, separator)) {
        if (row.size() < 2) {
            continue;
        }
        std::string abbreviation = text::trimWhitespace(row[0]);
        const std::string lower = core::unicode::lowercased(abbreviation);
        if (lower == "abbreviation" || lower == "shortcut" || row[1].empty()) {
            continue;
        }
        std::string label = row.size() > 2 && !row[2].empty() ? row[2] : abbreviation;
        snippets.push_back(oneGroup::snippet(std::move(abbreviation), std::move(row[1]), std::move(label), now));
    }
    if (snippets.empty()) {
        return ImportError::empty(fileName);
    }
    return oneGroup::plan(name, fileName, input::stemOf(fileName), std::move(snippets));
}

} // namespace typlark::importers
