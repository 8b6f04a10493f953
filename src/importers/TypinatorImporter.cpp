// SPDX-License-Identifier: GPL-3.0-or-later
#include "TypinatorImporter.h"

#include <algorithm>

#include "InputFile.h"
#include "LeftOut.h"
#include "OneGroupPlan.h"
#include "TextTools.h"

namespace typlark::importers {

namespace {

// Added to a translation's notes when any "{{" is left after all replacements; planFromData then
// files those notes under the snippet's id in the plan's flagged map.
const std::string reviewNote = "A Typinator macro Typlark does not translate was kept as written.";

// Depth-first search that keeps each dictionary holding an "abbreviation" or "Abbreviation" key as
// a row and does not search inside it, so a row nested within a row is not found. `visited` counts
// every value entered across the whole walk. Once it passes input::maxWalkNodes, each further call
// returns at once, and the rows already collected are kept.
void walk(const Plist& value, std::vector<const Plist*>& out, std::size_t& visited)
{
    if (++visited > input::maxWalkNodes) {
        return;
    }
    if (const auto* entries = value.dict()) {
        if (value.find("abbreviation") || value.find("Abbreviation")) {
            out.push_back(&value);
            return;
        }
        for (const auto& entry : *entries) {
            walk(entry.second, out, visited);
        }
    } else if (const auto* items = value.array()) {
        for (const auto& item : *items) {
            walk(item, out, visited);
        }
    }
}

// The first key of the list present decides; a value that is not a string
// gives the fallback.
std::string field(const Plist& row, std::initializer_list<std::string_view> keys, const std::string& fallback)
{
    // A key that is present but holds no string ends the search, so later keys are not tried. For
    // example, {"abbreviation": 5, "Abbreviation": "x"} gives the fallback, not "x".
    for (std::string_view key : keys) {
        if (const Plist* value = row.find(key)) {
            const std::string* text = value->string();
            return text ? *text : fallback;
        }
    }
    return fallback;
}

// Whether the first key of the list present holds text (or none is).
bool isText(const Plist& row, std::initializer_list<std::string_view> keys)
{
    // Uses the same key order as field, so a row is refused exactly where field would fall back
    // because of a non-string value. A row with none of the keys passes, and field then gives the
    // fallback.
    for (std::string_view key : keys) {
        if (const Plist* value = row.find(key)) {
            return value->string() != nullptr;
        }
    }
    return true;
}

} // namespace

TypinatorMacros::Translation TypinatorMacros::translate(std::string_view input)
{
    // Each pair is replaced over the whole text in table order; both spellings of clipboard give
    // the same token. For example, "Hi {{^}}{{tab}}" becomes "Hi {cursor}{key tab}".
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"{{^}}", "{cursor}"},          {"{{clipboard}}", "{clipboard}"}, {"{{Clipboard}}", "{clipboard}"},
        {"{{date}}", "{date}"},         {"{{time}}", "{time}"},           {"{{tab}}", "{key tab}"},
        {"{{return}}", "{key return}"},
    };
    std::string content(input);
    for (const auto& [macro, token] : table) {
        content = text::replaceAll(std::move(content), macro, token);
    }
    // "{{?Name}}": two braces and a question mark, a name without a closing
    // brace, two closing braces.
    struct Match {
        std::size_t start, end;
        std::string name;
    };
    std::vector<Match> matches;
    // Scans left to right over the already translated text, collecting offsets first so that the
    // replacements can be done afterwards.
    std::size_t from = 0;
    while (true) {
        const auto start = content.find("{{?", from);
        if (start == std::string::npos) {
            break;
        }
        // The name runs to the first '}' after "{{?", must be at least one byte long, and must be
        // followed by a second '}'. For "{{?Name}}" at offset 0, close is 7 and content[8] is '}',
        // so the match spans 0 to 9 with name "Name". "{{?}}" and "{{?a}b}}" do not match; the
        // scan then resumes one byte after the "{{".
        const auto close = content.find('}', start + 3);
        if (close != std::string::npos && close > start + 3 && close + 1 < content.size()
            && content[close + 1] == '}') {
            matches.push_back({start, close + 2, content.substr(start + 3, close - start - 3)});
            from = close + 2;
        } else {
            from = start + 1;
        }
    }
    Translation out;
    // Replacing from the last match backwards keeps the stored offsets of earlier matches valid.
    // Inserting new fields at the front, while skipping names already present, orders the fields
    // by each name's last appearance. For example, "{{?A}} {{?B}} {{?A}}" gives fields B, then A.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        // Trimming makes "{{? Name }}" become "{Name}" and share one field with "{{?Name}}".
        const std::string name = text::trimBlanks(it->name);
        content.replace(it->start, it->end - it->start, "{" + name + "}");
        const bool present = std::any_of(out.fields.begin(), out.fields.end(),
                                         [&](const core::FormField& f) { return f.name == name; });
        if (!present) {
            core::FormField field;
            field.name = name;
            field.kind = core::FormField::Kind::text;
            field.on = true;
            out.fields.insert(out.fields.begin(), std::move(field));
        }
    }
    // A leftover "{{" comes from a macro not in the table or a prompt that did not match; the text
    // keeps it as written and is only flagged.
    if (content.find("{{") != std::string::npos) {
        out.notes.push_back(reviewNote);
    }
    out.content = std::move(content);
    return out;
}

bool TypinatorImporter::canImport(const std::filesystem::path& url) const
{
    // Decides by extension alone. The single-file set extensions are accepted so that plan can
    // answer them with an error saying how to bring them in.
    const std::string ext = input::extensionOf(url);
    return ext == "typinatorset" || ext == "tyset" || ext == "typubset";
}

std::vector<const Plist*> TypinatorImporter::rows(const Plist& value)
{
    std::vector<const Plist*> out;
    std::size_t visited = 0;
    walk(value, out, visited);
    return out;
}

PlanResult TypinatorImporter::plan(const std::filesystem::path& url) const
{
    const std::string setName = input::nameOf(url);
    if (const std::string ext = input::extensionOf(url); ext == "tyset" || ext == "typubset") {
        // Not the set's text export: that keeps its escapes and macros
        // when read as a table.
        return ImportError::otherForm(setName, "Typlark cannot read Typinator's ." + ext + " files.");
    }
    // The first of these paths that exists decides the outcome, even when reading it fails; later
    // paths are then not tried.
    for (const char* relative : {"Expansions.plist", "Contents/Expansions.plist", "expansions.plist"}) {
        const auto candidate = url / relative;
        if (!input::exists(candidate)) {
            continue;
        }
        // Inside the set a link is not followed.
        auto data = input::readFile(candidate, input::Links::refuse);
        if (!data) {
            // Only an oversized file is reported as unreadable with its detail. Any other read
            // failure is treated as not a Typinator set.
            if (data.error().detail() == input::tooLarge) {
                return ImportError::unreadable(setName, data.error().detail());
            }
            return ImportError::notThisFormat(setName);
        }
        return planFromData(*data, setName);
    }
    return ImportError::notThisFormat(setName);
}

PlanResult TypinatorImporter::planFromData(std::string_view data, const std::string& setName)
{
    auto root = Plist::parse(data);
    if (!root) {
        // Parse failures that input::isRefusal flags keep their message as unreadable; any other
        // failure means the data is not this format.
        if (input::isRefusal(root.error())) {
            return ImportError::unreadable(setName, root.error());
        }
        return ImportError::notThisFormat(setName);
    }
    const auto found = rows(*root);
    if (found.empty()) {
        return ImportError::empty(setName);
    }
    const core::Date now = core::currentDate();
    ImportPlan plan;
    std::vector<core::Snippet> snippets;
    LeftOut leftOut;
    for (const Plist* row : found) {
        // A row whose abbreviation or expansion holds a non-string value is counted under
        // reason::notText and skipped. A missing key still passes and reads as empty.
        if (!isText(*row, {"abbreviation", "Abbreviation"}) || !isText(*row, {"expansion", "Expansion", "text"})) {
            leftOut.add(reason::notText.first, reason::notText.second);
            continue;
        }
        std::string abbreviation = field(*row, {"abbreviation", "Abbreviation"}, "");
        const std::string expansion = field(*row, {"expansion", "Expansion", "text"}, "");
        // Only a row with both parts empty is dropped; an abbreviation with empty text, or text
        // without an abbreviation, still becomes a snippet.
        if (abbreviation.empty() && expansion.empty()) {
            leftOut.add("without an abbreviation or a text", "without an abbreviation or a text");
            continue;
        }
        auto translation = TypinatorMacros::translate(expansion);
        // The label must be taken before abbreviation is moved into the snippet, because its
        // fallback copies the abbreviation. A "comment" that is present but not text also falls
        // back to the abbreviation.
        std::string label = field(*row, {"comment"}, abbreviation);
        core::Snippet snippet = oneGroup::snippet(std::move(abbreviation), std::move(translation.content),
                                                  std::move(label), now);
        if (!translation.fields.empty()) {
            snippet.rare().fields = std::move(translation.fields);
        }
        if (!translation.notes.empty()) {
            // The local plan only gathers flags keyed by the id that oneGroup::snippet assigned;
            // they are moved into the plan oneGroup::plan builds.
            plan.flagged[snippet.id] = std::move(translation.notes);
        }
        snippets.push_back(std::move(snippet));
    }
    // The format name, the set name and its stem are passed with the snippets; the flags and the
    // left-out notice are added to the result afterwards.
    auto made = oneGroup::plan(name, setName, input::stemOf(setName), std::move(snippets));
    made.flagged = std::move(plan.flagged);
    if (auto sentence = leftOut.sentence()) {
        made.notices.push_back(std::move(*sentence));
    }
    return made;
}

} // namespace typlark::importers
