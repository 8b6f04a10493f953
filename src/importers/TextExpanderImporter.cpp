// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextExpanderImporter.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "AlfredImporter.h"
#include "CSV.h"
#include "CSVImporter.h"
#include "InputFile.h"
#include "Plist.h"
#include "TextExpanderMacros.h"
#include "TextTools.h"
#include "core/Unicode.h"

namespace typlark::importers {

namespace {

// These are flag reasons shown with a snippet; which formatted note is used depends on whether
// rich-text data was found for a type 1 snippet.
const std::string formattedFound =
    "A formatted (rich text) snippet. The formatting came across; the plain text is what "
    "expands until rich text is turned on for it.";
const std::string formattedMissing = "A formatted (rich text) snippet in TextExpander. Its plain text was imported.";
const std::string noAbbreviation = "No abbreviation in TextExpander. Give it one, or reach it from the search palette.";

// Any language other than AppleScript or JavaScript is worded as Shell.
std::string scriptReason(core::SnippetScript::Language language)
{
    std::string word = "Shell";
    if (language == core::SnippetScript::Language::appleScript) {
        word = "AppleScript";
    } else if (language == core::SnippetScript::Language::javaScript) {
        word = "JavaScript";
    }
    return "A " + word + " snippet in TextExpander. The script came across; turn scripts on in Settings to run it.";
}

// What one read builds up: the plan's groups and reasons, and every id
// handed out, so a repeated UUID (a re-export, a shared pool entry, two
// files of one library) never puts two snippets with one id in the plan.
struct Building {
    ImportPlan plan;
    std::unordered_set<core::Uuid> ids;
    core::Date now = core::currentDate();

    // Takes the wanted id when nothing earlier claimed it, and otherwise draws random ids until
    // one is new. Example: of two snippets with the same uuidString, the first keeps it and the
    // second gets a random id.
    core::Uuid claim(std::optional<core::Uuid> wanted)
    {
        core::Uuid id = wanted.value_or(core::Uuid::random());
        while (!ids.insert(id).second) {
            id = core::Uuid::random();
        }
        return id;
    }

    // An empty list records nothing, so only snippets with something to say appear in
    // plan.flagged.
    void flag(const core::Uuid& id, std::vector<std::string> reasons)
    {
        if (!reasons.empty()) {
            plan.flagged[id] = std::move(reasons);
        }
    }
};

core::ExpansionTiming timingFrom(const Plist* mode)
{
    // An absent or non-integer mode equals neither 0 nor 2. So 0 expands immediately, 2 drops the
    // delimiter, and 1, absent or anything else expands after the delimiter.
    const auto value = mode ? mode->integer() : std::nullopt;
    if (value == 0) {
        return core::ExpansionTiming::immediately;
    }
    if (value == 2) {
        return core::ExpansionTiming::dropDelimiter;
    }
    return core::ExpansionTiming::delimiter;
}

core::CaseMode caseFrom(const Plist* mode)
{
    // The same shape: 0 is case-sensitive, 2 adapts the case, and anything else, or no value,
    // ignores case.
    const auto value = mode ? mode->integer() : std::nullopt;
    if (value == 0) {
        return core::CaseMode::sensitive;
    }
    if (value == 2) {
        return core::CaseMode::adapt;
    }
    return core::CaseMode::ignore;
}

std::optional<core::Snippet> snippetFrom(const Plist& dict, Building& building)
{
    const std::string* abbreviation = dict.findString("abbreviation");
    // plainText is preferred over text.
    const std::string* text = dict.findString("plainText");
    if (!text) {
        text = dict.findString("text");
    }
    const std::string abbrev = abbreviation ? *abbreviation : std::string();
    const std::string body = text ? *text : std::string();
    // An entry with neither an abbreviation nor any text is skipped and claims no id.
    if (abbrev.empty() && body.empty()) {
        return std::nullopt;
    }

    core::Snippet snippet;
    snippet.abbreviation = abbrev;
    if (const std::string* label = dict.findString("label")) {
        snippet.label = *label;
    }
    std::optional<core::Uuid> wanted;
    if (const std::string* uuid = dict.findString("uuidString")) {
        wanted = core::Uuid::fromString(*uuid);
    }
    // The id goes through claim(), so a uuidString already used in this read gets a new id.
    snippet.id = building.claim(wanted);

    const Plist* created = dict.find("creationDate");
    // A missing creation date falls back to the time of this read, and a missing modification date
    // falls back to the creation date.
    snippet.createdAt = created && created->date() ? *created->date() : building.now;
    const Plist* modified = dict.find("modificationDate");
    snippet.modifiedAt = modified && modified->date() ? *modified->date() : snippet.createdAt;
    const Plist* uses = dict.find("useCount");
    const Plist* last = dict.find("lastUsed");
    // A negative or non-integer use count becomes 0, and lastUsed counts only when it is a date.
    snippet.setUsage(uses ? std::max<std::int64_t>(0, uses->integer().value_or(0)) : 0,
                     last && last->date() ? std::optional<core::Date>(*last->date()) : std::nullopt);
    snippet.caseMode = caseFrom(dict.find("abbreviationMode"));

    const Plist* typeValue = dict.find("snippetType");
    const std::int64_t type = typeValue ? typeValue->integer().value_or(0) : 0;
    const auto translation = TextExpanderMacros::translate(body);
    std::vector<std::string> reasons;
    // Types 2, 3 and 4 are AppleScript, shell and JavaScript; their body is kept as written, both
    // as content and as the script.
    if (type >= 2 && type <= 4) {
        const auto language = type == 2 ? core::SnippetScript::Language::appleScript
            : type == 3                 ? core::SnippetScript::Language::shell
                                        : core::SnippetScript::Language::javaScript;
        snippet.content = body;
        snippet.rare().script = core::SnippetScript{language, body, core::SnippetScript::defaultTimeout};
        reasons.push_back(scriptReason(language));
    } else {
        snippet.content = translation.content;
        // Other types take the macro-translated text, and the translation's notes become the first
        // reasons.
        reasons = translation.notes;
        if (type == 1) {
            const core::Bytes* rich = nullptr;
            // Type 1 is formatted text; its data comes from richText, or from extraInfo's RTFD
            // entry when richText is missing or not data.
            if (const Plist* value = dict.find("richText")) {
                rich = value->data();
            }
            if (!rich) {
                if (const Plist* extra = dict.find("extraInfo")) {
                    if (const Plist* rtfd = extra->find("RTFD")) {
                        rich = rtfd->data();
                    }
                }
            }
            if (rich) {
                snippet.rare().richText = *rich;
                reasons.push_back(formattedFound);
            } else {
                reasons.push_back(formattedMissing);
            }
        }
    }
    if (snippet.abbreviation.empty()) {
        reasons.push_back(noAbbreviation);
    }
    if (!translation.fields.empty()) {
        snippet.rare().fields = translation.fields;
    }
    if (snippet.label.empty()) {
        // The label falls back to the abbreviation, then to the first 40 characters of the
        // content.
        snippet.label = !snippet.abbreviation.empty() ? snippet.abbreviation
                                                      : text::prefixCharacters(snippet.content, 40);
    }
    building.flag(snippet.id, std::move(reasons));
    return snippet;
}

using Pool = std::unordered_map<std::string, const Plist*>;

// Indexes the shared pool by uppercased uuidString, so references match whatever their letter
// case. A later entry with the same id replaces an earlier one, and entries without a uuidString
// cannot be reached.
Pool index(const Plist::Array* pool)
{
    Pool byId;
    if (!pool) {
        return byId;
    }
    for (const auto& item : *pool) {
        if (const std::string* uuid = item.findString("uuidString")) {
            byId[core::unicode::uppercased(*uuid)] = &item;
        }
    }
    return byId;
}

std::optional<core::SnippetGroup> groupFrom(const Plist& dict, const Pool& pool, const std::string& fallbackName,
                                            std::int64_t order, Building& building)
{
    const Plist* info = dict.find("groupInfo");
    // Settings come from the groupInfo dictionary when present, and otherwise from the group
    // dictionary itself.
    if (!info || !info->dict()) {
        info = &dict;
    }
    std::vector<const Plist*> dicts;
    // A group's own non-empty snippet list wins; only otherwise are its snippetUUIDs looked up in
    // the pool, and ids missing from the pool are skipped.
    if (const auto* own = dict.findArray("snippetsTE2"); own && !own->empty()) {
        for (const auto& item : *own) {
            dicts.push_back(&item);
        }
    } else if (const auto* uuids = dict.findArray("snippetUUIDs")) {
        for (const auto& uuid : *uuids) {
            if (const std::string* text = uuid.string()) {
                if (const auto found = pool.find(core::unicode::uppercased(*text)); found != pool.end()) {
                    dicts.push_back(found->second);
                }
            }
        }
    }
    std::vector<core::Snippet> snippets;
    for (const Plist* item : dicts) {
        if (!item->dict()) {
            continue;
        }
        if (auto snippet = snippetFrom(*item, building)) {
            snippets.push_back(std::move(*snippet));
        }
    }
    // A group with no usable snippet is dropped rather than added empty.
    if (snippets.empty()) {
        return std::nullopt;
    }

    core::SnippetGroup group;
    // The group id is random but still claimed, so it cannot equal a snippet id from this read.
    group.id = building.claim(std::nullopt);
    // The name is groupName, then name, skipping empty ones, then the fallback the caller gives.
    if (const std::string* name = info->findString("groupName"); name && !name->empty()) {
        group.name = *name;
    } else if (const std::string* other = info->findString("name"); other && !other->empty()) {
        group.name = *other;
    } else {
        group.name = fallbackName;
    }
    group.timing = timingFrom(info->find("expandAfterMode"));

    // The group takes the case mode most of its snippets have; those then
    // follow the group.
    std::map<core::CaseMode, int> counts;
    for (const auto& snippet : snippets) {
        ++counts[snippet.caseMode.value_or(core::CaseMode::ignore)];
    }
    // Example: three snippets ignoring case and two case-sensitive give the group "ignore", and
    // the three lose their own mode. On a tie max_element keeps the first maximum, which is the
    // lowest CaseMode in the map's order.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    group.caseMode = most->first;
    for (auto& snippet : snippets) {
        if (snippet.caseMode == group.caseMode) {
            snippet.caseMode.reset();
        }
    }
    group.prefixMode = core::PrefixMode::global;
    group.order = order;
    group.plainTextOnly = true;
    group.createdAt = building.now;
    group.modifiedAt = building.now;
    group.snippets = std::move(snippets);
    // writable may be a boolean or a number. The group is read-only when it is false or 0, and
    // keeps its default when the key is absent or of another type.
    if (const Plist* writable = info->find("writable")) {
        if (const bool* flag = writable->boolean()) {
            group.readOnly = !*flag;
        } else if (const auto number = writable->integer()) {
            group.readOnly = *number == 0;
        }
    }
    if (const std::string* source = info->findString("source")) {
        group.packID = *source;
    }
    return group;
}

std::optional<ImportError> readPlist(std::string_view data, const std::string& source, Building& building)
{
    auto parsed = Plist::parse(data);
    // Refusals such as excessive depth or too many values are reported as unreadable with their
    // reason; any other parse failure, or a root that is not a dictionary, means the file is not
    // this format.
    if (!parsed && input::isRefusal(parsed.error())) {
        return ImportError::unreadable(source, parsed.error());
    }
    if (!parsed || !parsed->dict()) {
        return ImportError::notThisFormat(source);
    }
    const Plist& root = *parsed;
    // The Building may already hold groups from other files of a folder, so success means this
    // file added at least one.
    const std::size_t before = building.plan.groups.size();
    // A groupsTE2 array is a whole library whose groups refer into the snippetsTE2 pool; otherwise
    // the root itself is read as one group named after the file.
    if (const auto* groups = root.findArray("groupsTE2")) {
        const Pool pool = index(root.findArray("snippetsTE2"));
        std::int64_t position = 0;
        for (const auto& item : *groups) {
            // The position counts every array item, skipped ones included, and serves as both the
            // fallback name number and the order; item 3 is "TextExpander 3" even if item 2 was
            // not a dictionary.
            ++position;
            if (!item.dict()) {
                continue;
            }
            if (auto group = groupFrom(item, pool, "TextExpander " + std::to_string(position), position, building)) {
                building.plan.groups.push_back(std::move(*group));
            }
        }
    } else if (auto group = groupFrom(root, Pool{}, source, 0, building)) {
        building.plan.groups.push_back(std::move(*group));
    }
    if (building.plan.groups.size() == before) {
        return ImportError::empty(source);
    }
    return std::nullopt;
}

std::string withoutAll(std::string text, std::string_view part)
{
    // Removes every occurrence, not just a suffix; "work.csv" becomes "work".
    return text::replaceAll(std::move(text), part, "");
}

// Snippets collected by group name, names in order of first appearance.
struct Collected {
    std::vector<std::string> names;
    std::unordered_map<std::string, std::vector<core::Snippet>> snippets;

    void add(const std::string& group, core::Snippet snippet)
    {
        // The first snippet for a group name records that name in `names`; later ones join the
        // same list.
        auto [it, inserted] = snippets.try_emplace(group);
        if (inserted) {
            names.push_back(group);
        }
        it->second.push_back(std::move(snippet));
    }
};

void addRow(Collected& collected, Building& building, const std::string& group, std::string abbreviation,
            std::string label, std::string_view body)
{
    // Macros in the body are translated, and their notes become the snippet's flag reasons.
    auto translation = TextExpanderMacros::translate(body);
    core::Snippet snippet;
    snippet.id = building.claim(std::nullopt);
    snippet.abbreviation = std::move(abbreviation);
    snippet.label = label.empty() ? snippet.abbreviation : std::move(label);
    snippet.content = std::move(translation.content);
    if (!translation.fields.empty()) {
        snippet.rare().fields = std::move(translation.fields);
    }
    snippet.createdAt = building.now;
    snippet.modifiedAt = building.now;
    building.flag(snippet.id, std::move(translation.notes));
    collected.add(group, std::move(snippet));
}

// A row of a plain table: its text as written, no macros read.
void addPlainRow(Collected& collected, Building& building, const std::string& group, std::string abbreviation,
                 std::string label, std::string body)
{
    core::Snippet snippet;
    snippet.id = building.claim(std::nullopt);
    // The label is taken before the abbreviation is moved from, so the fallback still sees its
    // value.
    snippet.label = label.empty() ? abbreviation : std::move(label);
    snippet.abbreviation = std::move(abbreviation);
    snippet.content = std::move(body);
    snippet.createdAt = building.now;
    snippet.modifiedAt = building.now;
    collected.add(group, std::move(snippet));
}

void formGroups(Collected& collected, Building& building)
{
    std::int64_t order = 0;
    for (const auto& name : collected.names) {
        core::SnippetGroup group;
        group.id = building.claim(std::nullopt);
        group.name = name;
        // Orders start at 1 and follow the names' first appearance.
        group.order = ++order;
        group.prefixMode = core::PrefixMode::global;
        group.timing = core::ExpansionTiming::delimiter;
        group.caseMode = core::CaseMode::ignore;
        group.plainTextOnly = true;
        group.createdAt = building.now;
        group.modifiedAt = building.now;
        // Moves each group's snippets out of `collected`, leaving empty lists behind.
        group.snippets = std::move(collected.snippets[name]);
        building.plan.groups.push_back(std::move(group));
    }
}

std::optional<std::size_t> column(const std::vector<std::string>& header, std::initializer_list<std::string_view> names)
{
    // The first alias found wins, by alias order rather than column position. Example: header
    // "text,trigger" with the aliases abbreviation, abbrev, trigger gives column 1.
    for (std::string_view name : names) {
        const auto found = std::find(header.begin(), header.end(), name);
        if (found != header.end()) {
            return static_cast<std::size_t>(found - header.begin());
        }
    }
    return std::nullopt;
}

PlanResult finish(Building& building, const std::string& source)
{
    // A read that produced no group is an empty-import error; otherwise the plan is stamped with
    // this importer's name and moved out.
    if (building.plan.groups.empty()) {
        return ImportError::empty(source);
    }
    building.plan.format = std::string(TextExpanderImporter::name);
    building.plan.source = source;
    building.plan.keepsTriggersLiterally = true;
    return std::move(building.plan);
}

std::optional<ImportError> readPath(const std::filesystem::path& url, Building& building, int depth);

std::optional<ImportError> readFolder(const std::filesystem::path& url, Building& building, int depth)
{
    // Past the folder depth limit, deeper folders are skipped without failing the import.
    if (depth > input::maxFolderDepth) {
        return std::nullopt;
    }
    for (const auto& entry : input::list(url)) {
        // Only .textexpander entries are read, and the first file that fails ends the whole read
        // with its error.
        if (input::extensionOf(entry.path) != "textexpander") {
            continue;
        }
        if (auto error = readPath(entry.path, building, depth + 1)) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<ImportError> readPath(const std::filesystem::path& url, Building& building, int depth)
{
    const std::string name = input::nameOf(url);
    if (input::isFolder(url)) {
        return readFolder(url, building, depth);
    }
    // Links are followed only for the path that was chosen; files found inside folders must not be
    // links.
    auto data = input::readFile(url, depth == 0 ? input::Links::follow : input::Links::refuse);
    if (!data) {
        return data.error();
    }
    return readPlist(*data, input::stemOf(url), building);
}

} // namespace

std::vector<std::string_view> TextExpanderImporter::fileExtensions() const
{
    return {"textexpander", "textexpandersettings", "csv", "json"};
}

bool TextExpanderImporter::canImport(const std::filesystem::path& url) const
{
    const std::string ext = input::extensionOf(url);
    if (ext == "json") {
        // JSON is shared with Alfred, and a file that AlfredImporter recognises is left to it.
        return !AlfredImporter::recognises(url);
    }
    return ext == "textexpander" || ext == "textexpandersettings" || ext == "csv";
}

PlanResult TextExpanderImporter::plan(const std::filesystem::path& url) const
{
    const std::string name = input::nameOf(url);
    if (!input::exists(url)) {
        return ImportError::unreadable(name);
    }
    if (input::isFolder(url)) {
        Building building;
        // A folder builds one plan from all its .textexpander files, named after the folder.
        if (auto error = readFolder(url, building, 0)) {
            return *error;
        }
        return finish(building, name);
    }
    auto data = input::readFile(url);
    if (!data) {
        return data.error();
    }
    const std::string ext = input::extensionOf(url);
    if (ext == "csv") {
        return planFromCSV(*data, name);
    }
    if (ext == "json") {
        return planFromJSON(*data, name);
    }
    // Anything that is neither CSV nor JSON is read as a property list named after the file's
    // stem.
    return planFromPlist(*data, input::stemOf(url));
}

PlanResult TextExpanderImporter::planFromPlist(std::string_view data, const std::string& source)
{
    Building building;
    if (auto error = readPlist(data, source, building)) {
        return *error;
    }
    return finish(building, source);
}

PlanResult TextExpanderImporter::planFromCSV(std::string_view data, const std::string& source)
{
    // Opened with ',' and Latin-1 as arguments; the separator and quoting used below come from the
    // detected layout.
    auto table = CSV::open(data, source, ',', text::Legacy::latin1);
    if (!table) {
        return table.error();
    }
    const char separator = table->layout.separator;
    const CSV::Quotes quotes = table->layout.quotes;
    std::vector<std::string> header;
    // First pass: only the first row is read, trimmed and lowercased, to find the columns;
    // returning false stops after it.
    CSV::forEachRow(
        table->text(), separator,
        [&header](CSV::Row& row) {
            for (const auto& field : row) {
                header.push_back(core::unicode::lowercased(text::trimBlanks(field)));
            }
            return false;
        },
        quotes);
    auto abbreviationColumn = column(header, {"abbreviation", "abbrev", "trigger", "shortcut"});
    auto textColumn = column(header, {"snippet", "content", "text", "expansion", "plaintext"});
    auto labelColumn = column(header, {"label", "name", "title"});
    const auto groupColumn = column(header, {"group", "folder"});
    // A header is recognised only by an abbreviation or text column. Without one, more than three
    // fields are refused, and columns 0 and 1 are taken as abbreviation and text.
    const bool hasHeader = abbreviationColumn || textColumn;
    if (!hasHeader && table->layout.fields > 3) {
        return ImportError::unreadable(source, CSV::tooManyFields(table->layout.fields));
    }
    const std::size_t abbrevAt = abbreviationColumn.value_or(0);
    const std::size_t textAt = textColumn.value_or(1);
    // Column 2 is assumed to be the label only when the first row has at least three fields.
    if (!labelColumn && header.size() >= 3) {
        labelColumn = 2;
    }
    const std::string fallbackGroup = withoutAll(source, ".csv");

    // Rows in TextExpander's own form carry its macros; a plain table is
    // read as plain text and named as one.
    bool macros = false;
    // Second pass: the scan stops at the first row whose text holds '%' and changes under macro
    // translation or yields fields.
    std::size_t index = 0;
    CSV::forEachRow(
        table->text(), separator,
        [&](CSV::Row& row) {
            if (index++ == 0 && hasHeader) {
                return true;
            }
            if (row.size() > textAt && row[textAt].find('%') != std::string::npos) {
                const auto translation = TextExpanderMacros::translate(row[textAt]);
                macros = translation.content != row[textAt] || !translation.fields.empty();
            }
            return !macros;
        },
        quotes);

    Building building;
    Collected collected;
    CSV::LeftOut leftOut;
    // The third pass builds the snippets, and `index` restarts so the header row is skipped again.
    index = 0;
    bool tooMany = false;
    const auto unclosed = CSV::forEachRow(
        table->text(), separator,
        [&](CSV::Row& row) {
            if (index++ == 0 && hasHeader) {
                return true;
            }
            // `index` counts the header too. With a header, the data row that brings index to
            // maxTableRows + 2 is the first over the limit, and the whole import is refused.
            if (index > input::maxTableRows + (hasHeader ? 1 : 0)) {
                tooMany = true;
                return false;
            }
            // Rows too short for the abbreviation or text column, and rows with a blank
            // abbreviation, are counted for the notice instead of imported.
            if (row.size() <= std::max(abbrevAt, textAt)) {
                ++leftOut.unsplit;
                return true;
            }
            std::string abbreviation = text::trimWhitespace(row[abbrevAt]);
            if (abbreviation.empty()) {
                ++leftOut.noAbbreviation;
                return true;
            }
            std::string label;
            if (labelColumn && *labelColumn < row.size()) {
                label = text::trimBlanks(row[*labelColumn]);
            }
            std::string group;
            if (groupColumn && *groupColumn < row.size()) {
                group = text::trimBlanks(row[*groupColumn]);
            }
            // Rows without a group go to one named after the file, without ".csv".
            if (group.empty()) {
                group = fallbackGroup;
            }
            // The whole file is read one way: with macros translated if any row used them, and
            // plain otherwise.
            if (macros) {
                addRow(collected, building, group, std::move(abbreviation), std::move(label), row[textAt]);
            } else {
                addPlainRow(collected, building, group, std::move(abbreviation), std::move(label),
                            std::move(row[textAt]));
            }
            return true;
        },
        quotes);
    if (tooMany) {
        return ImportError::unreadable(source, std::string(input::tooManyRows));
    }
    // The rows after it would all be one snippet's text.
    if (unclosed) {
        return ImportError::unreadable(source, CSV::unclosedQuote(*unclosed));
    }
    // The converted text is dropped once every row has been read.
    table.value().converted.reset();
    formGroups(collected, building);
    auto plan = finish(building, source);
    if (plan) {
        // A table with no macros is reported as a generic CSV import, with a notice about any rows
        // left out.
        if (!macros) {
            plan.value().format = std::string(CSVImporter::name);
        }
        if (auto sentence = leftOut.sentence()) {
            plan.value().notices.push_back(std::move(*sentence));
        }
    }
    return plan;
}

PlanResult TextExpanderImporter::planFromJSON(std::string_view data, const std::string& source)
{
    // Nesting is checked before parsing. The parse runs with exceptions off, so malformed JSON
    // yields a discarded value instead of throwing.
    if (auto problem = input::jsonNestingProblem(data); !problem.empty()) {
        return ImportError::unreadable(source, problem);
    }
    const auto root = nlohmann::json::parse(data, nullptr, false);
    if (root.is_discarded()) {
        return ImportError::notThisFormat(source);
    }
    // (snippet object, group name its group gives it)
    std::vector<std::pair<const nlohmann::json*, std::optional<std::string>>> objects;
    // Collects pointers to an array's object items, which point into `root` and are used only
    // while it lives; items that are not objects are skipped.
    auto takeArray = [&](const nlohmann::json& array, const std::optional<std::string>& group) {
        for (const auto& item : array) {
            if (item.is_object()) {
                objects.emplace_back(&item, group);
            }
        }
    };
    // Three shapes are accepted: a bare array of snippets, an object with a snippets array, or an
    // object with a non-empty groups array. When both keys exist, "snippets" wins.
    if (root.is_array()) {
        takeArray(root, std::nullopt);
    } else if (root.is_object()) {
        if (const auto snippets = root.find("snippets"); snippets != root.end() && snippets->is_array()) {
            takeArray(*snippets, std::nullopt);
        } else if (const auto groups = root.find("groups");
                   groups != root.end() && groups->is_array() && !groups->empty()) {
            for (const auto& group : *groups) {
                if (!group.is_object()) {
                    continue;
                }
                // A group without a string name or groupName is called "TextExpander".
                std::string name = "TextExpander";
                if (const auto n = group.find("name"); n != group.end() && n->is_string()) {
                    name = n->get<std::string>();
                } else if (const auto g = group.find("groupName"); g != group.end() && g->is_string()) {
                    name = g->get<std::string>();
                }
                if (const auto inner = group.find("snippets"); inner != group.end() && inner->is_array()) {
                    takeArray(*inner, name);
                }
            }
        }
    }
    // An input with no snippet objects is reported as empty before any object is checked.
    if (objects.empty()) {
        return ImportError::empty(source);
    }
    auto stringAt = [](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        const auto found = object.find(key);
        if (found != object.end() && found->is_string()) {
            return found->get<std::string>();
        }
        return std::nullopt;
    };
    const std::string fallbackGroup = withoutAll(source, ".json");
    Building building;
    Collected collected;
    for (const auto& [object, groupName] : objects) {
        // Objects without a string abbreviation, or with a blank one, are skipped without a
        // notice.
        const auto abbreviation = stringAt(*object, "abbreviation");
        if (!abbreviation) {
            continue;
        }
        std::string abbrev = text::trimBlanks(*abbreviation);
        if (abbrev.empty()) {
            continue;
        }
        std::string body;
        // The body is the first string found among these keys; when none is found it stays empty.
        for (const char* key : {"snippet", "text", "content", "plainText"}) {
            if (auto value = stringAt(*object, key)) {
                body = std::move(*value);
                break;
            }
        }
        // The label is taken from label, then name, then left empty, in which case addRow uses the
        // abbreviation.
        std::string label = stringAt(*object, "label").value_or(stringAt(*object, "name").value_or(""));
        std::optional<std::string> group;
        // A snippet's own group key overrides its group's name even when that key is not a string;
        // the result is no name, so the file name is used.
        if (object->contains("group")) {
            group = stringAt(*object, "group");
        } else {
            group = groupName;
        }
        const std::string name = group && !group->empty() ? *group : fallbackGroup;
        // Every JSON body is read for macros, unlike plain CSV tables.
        addRow(collected, building, name, std::move(abbrev), std::move(label), body);
    }
    formGroups(collected, building);
    return finish(building, source);
}

} // namespace typlark::importers
