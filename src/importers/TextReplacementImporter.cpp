// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextReplacementImporter.h"

#include "InputFile.h"
#include "LeftOut.h"
#include "OneGroupPlan.h"
#include "Plist.h"
#include "TextTools.h"

namespace typlark::importers {

bool TextReplacementImporter::canImport(const std::filesystem::path& url) const
{
    const std::string ext = input::extensionOf(url);
    // Only .db and .plist are considered. A .plist is read and parsed in full to sniff its shape.
    if (ext == "db") {
        // The system's own database: taken so its sentence says this is not
        // a file Typlark reads, rather than that nothing reads it.
        return true;
    }
    if (ext != "plist") {
        return false;
    }
    auto data = input::readFile(url);
    if (!data) {
        return false;
    }
    auto root = Plist::parse(*data);
    if (!root) {
        // Refused for its nesting: taken, so the reader says why.
        return input::isRefusal(root.error());
    }
    // A top-level array that is not an array, or one that is empty, is not this format.
    if (!root->array() || root->array()->empty()) {
        return false;
    }
    const Plist& first = root->array()->front();
    // Only the first row is checked, and it needs a shortcut or a phrase key.
    return first.dict() && (first.find("shortcut") || first.find("phrase"));
}

PlanResult TextReplacementImporter::plan(const std::filesystem::path& url) const
{
    const std::string fileName = input::nameOf(url);
    auto data = input::readFile(url);
    if (!data) {
        return ImportError::notThisFormat(fileName);
    }
    return planFromData(*data, fileName);
}

PlanResult TextReplacementImporter::planFromData(std::string_view data, const std::string& fileName)
{
    auto root = Plist::parse(data);
    // A parse refused for its nesting is reported as unreadable. Any other parse failure, or a
    // root that is not an array, counts as a different format.
    if (!root && input::isRefusal(root.error())) {
        return ImportError::unreadable(fileName, root.error());
    }
    if (!root || !root->array()) {
        return ImportError::notThisFormat(fileName);
    }
    // Every row must be a dictionary before any snippet is built, so one stray value refuses the
    // whole file.
    for (const auto& row : *root->array()) {
        if (!row.dict()) {
            return ImportError::notThisFormat(fileName);
        }
    }
    const core::Date now = core::currentDate();
    std::vector<core::Snippet> snippets;
    LeftOut leftOut;
    for (const auto& row : *root->array()) {
        const std::string* shortcut = row.findString("shortcut");
        const std::string* phrase = row.findString("phrase");
        if (!phrase || phrase->empty()) {
            // A phrase present but not a string is left out as not text. A missing or empty phrase
            // is left out as "without a phrase". Either way the row is counted, not fatal.
            if (row.find("phrase") && !phrase) {
                leftOut.add(reason::notText.first, reason::notText.second);
            } else {
                leftOut.add("without a phrase", "without a phrase");
            }
            continue;
        }
        const std::string abbreviation = shortcut ? *shortcut : std::string();
        // The label is the shortcut, or the phrase's first 40 characters when there is no
        // shortcut.
        std::string label = abbreviation.empty() ? text::prefixCharacters(*phrase, 40) : abbreviation;
        snippets.push_back(oneGroup::snippet(abbreviation, *phrase, std::move(label), now));
    }
    if (snippets.empty()) {
        // A file whose rows were all left out fails as empty, instead of giving an empty plan.
        return ImportError::empty(fileName);
    }
    auto plan = oneGroup::plan(name, fileName, "Text Replacements", std::move(snippets));
    // Adds a notice only when some row was left out, counted with "row" or "rows".
    if (auto sentence = leftOut.sentence("row", "rows")) {
        plan.notices.push_back(std::move(*sentence));
    }
    return plan;
}

} // namespace typlark::importers
