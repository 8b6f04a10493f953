// SPDX-License-Identifier: GPL-3.0-or-later
#include "EspansoImporter.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>

#include <yaml-cpp/yaml.h>

#include "InputFile.h"
#include "LeftOut.h"
#include "OneGroupPlan.h"
#include "TextTools.h"

namespace typlark::importers {

namespace {

// Anchors let a small file repeat a large match many times over.
constexpr std::size_t maxNodes = 4'000'000;
// Anchors can make the parsed text much larger than the file. This cap applies to the total
// snippet text of one FileReader.
constexpr std::size_t maxTextBytes = 4 * input::maxFileBytes;

std::string inQuotes(std::string_view text)
{
    return "\u201C" + std::string(text) + "\u201D";
}

bool isMatchFileName(const std::filesystem::path& path)
{
    const std::string ext = input::extensionOf(path);
    return ext == "yml" || ext == "yaml";
}

bool isMatchFile(const std::filesystem::path& path)
{
    // A folder whose name ends in .yml is never a match file.
    if (!isMatchFileName(path) || input::isFolder(path)) {
        return false;
    }
    auto data = input::readFile(path);
    // Any other read failure means the file is not a match file.
    if (!data) {
        // Too large to read: taken, so the reader says why it stops.
        return data.error().detail() == input::tooLarge;
    }
    // This is a plain substring test on the raw text; the YAML is not parsed. Any UTF-8 .yml file
    // that contains "matches:" anywhere passes.
    return text::isUtf8(*data) && data->find("matches:") != std::string::npos;
}

// The folder whose match files a folder import reads.
std::filesystem::path matchRoot(const std::filesystem::path& folder)
{
    // A "match" subfolder is used when there is one; otherwise the folder itself is read.
    const auto match = folder / "match";
    return input::isFolder(match) ? match : folder;
}

void collectFiles(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& out,
                  LeftOut* passedOver = nullptr)
{
    // Depth counts from 0 at the root, so folders deeper than maxFolderDepth below it are ignored
    // without any notice.
    if (depth > input::maxFolderDepth) {
        return;
    }
    // others receives the entries that input::list does not return as files or folders. They are
    // only reported, never read.
    std::vector<std::filesystem::path> others;
    const auto entries = input::list(folder, &others);
    if (passedOver) {
        // Match files that are links or pipes are never opened, but said.
        for (const auto& other : others) {
            if (!isMatchFileName(other) || input::nameOf(other).starts_with("_")) {
                continue;
            }
            std::error_code ec;
            // If is_symlink fails, the error code makes it return false, so the entry is reported
            // as not a regular file.
            if (std::filesystem::is_symlink(other, ec)) {
                passedOver->add("that is a link, not a file", "that are links, not files");
            } else {
                passedOver->add("that is not a regular file", "that are not regular files");
            }
        }
    }
    // Files are added in the order input::list gives them. plan sorts the result for a folder
    // import.
    for (const auto& entry : entries) {
        const std::string fileName = input::nameOf(entry.path);
        if (entry.folder) {
            collectFiles(entry.path, depth + 1, out, passedOver);
        } else if (isMatchFileName(entry.path) && !fileName.starts_with("_")) {
            // Files named with "_" are parts other files import.
            out.push_back(entry.path);
        }
    }
}

// A missing, null-less non-scalar node, such as a list or a mapping, gives none. Callers use this
// to ignore values of the wrong shape.
std::optional<std::string> scalar(const YAML::Node& node)
{
    if (node && node.IsScalar()) {
        return node.Scalar();
    }
    return std::nullopt;
}

std::string lineOf(const YAML::Node& node)
{
    const auto mark = node.Mark();
    return mark.line >= 0 ? "line " + std::to_string(mark.line + 1) + ": " : std::string();
}

struct FieldSpecs {
    // This maps a field name to its YAML spec. The specs come from a match's form_fields or from a
    // form variable's params.fields.
    std::map<std::string, YAML::Node> byName;
};

core::FormField makeField(const std::string& fieldName, const FieldSpecs& specs)
{
    core::FormField field;
    field.name = fieldName;
    field.kind = core::FormField::Kind::text;
    field.on = true;
    const auto found = specs.byName.find(fieldName);
    // Without a mapping spec, the field is an enabled single-line text field with an empty
    // default.
    if (found == specs.byName.end() || !found->second.IsMap()) {
        return field;
    }
    const YAML::Node& spec = found->second;
    const std::string type = scalar(spec["type"]).value_or("");
    // Both "choice" and "list" become a popup. Its values are either a YAML sequence or a single
    // string with one choice per line.
    if (type == "choice" || type == "list") {
        field.kind = core::FormField::Kind::popup;
        const YAML::Node values = spec["values"];
        if (values && values.IsSequence()) {
            for (const auto& value : values) {
                if (auto text = scalar(value)) {
                    field.choices.push_back(*text);
                }
            }
        } else if (auto text = scalar(values)) {
            std::size_t start = 0;
            // The bound start <= size makes the last line be read even when it has no newline. For
            // example, "a\n\n b" gives the choices a and b, because each line is trimmed and empty
            // lines are dropped.
            while (start <= text->size()) {
                const auto end = std::min(text->find('\n', start), text->size());
                if (auto choice = text::trimWhitespace(text->substr(start, end - start)); !choice.empty()) {
                    field.choices.push_back(std::move(choice));
                }
                start = end + 1;
            }
        }
    } else if (scalar(spec["multiline"]) == "true") {
        field.kind = core::FormField::Kind::area;
    }
    field.defaultValue = scalar(spec["default"]).value_or("");
    return field;
}

// Turns {{name}} placeholders into fill-in tokens where a fill-in can stand
// for them; others stay as written with a note each.
void placeholders(std::string& content, const std::set<std::string>& variables, const std::set<std::string>& formVars,
                  const FieldSpecs& specs, std::vector<core::FormField>& fields, std::vector<std::string>& notes)
{
    struct Match {
        std::size_t start, end;
        std::string name;
    };
    std::vector<Match> matches;
    std::size_t from = 0;
    while (true) {
        const auto start = content.find("{{", from);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = start + 2;
        // A name may hold letters, digits, _ and dots. Spaces, as in "{{ a }}", or an empty name,
        // as in "{{}}", do not match.
        while (
            end < content.size()
            && (std::isalnum(static_cast<unsigned char>(content[end])) || content[end] == '_' || content[end] == '.')) {
            ++end;
        }
        if (end > start + 2 && content.compare(end, 2, "}}") == 0) {
            matches.push_back({start, end + 2, content.substr(start + 2, end - start - 2)});
            from = end + 2;
        } else {
            // Advancing by one finds an inner match. For example, "{{{name}}" fails at offset 0
            // and then matches {{name}} at offset 1.
            from = start + 1;
        }
    }
    // Replacing from the last match back keeps the offsets of the earlier matches valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        std::optional<std::string> fieldName;
        const auto dot = it->name.find('.');
        // Every "form." in the name is removed, not just the prefix. For example, "form.email"
        // becomes the field email.
        if (it->name.starts_with("form.")) {
            fieldName = text::replaceAll(it->name, "form.", "");
        } else if (variables.contains(it->name)) {
            fieldName = it->name;
        } else if (dot != std::string::npos && formVars.contains(it->name.substr(0, dot))) {
            fieldName = it->name.substr(dot + 1);
        }
        if (!fieldName) {
            notes.push_back("Espanso's {{" + it->name + "}} has no Typlark equivalent and was kept as written.");
            continue;
        }
        content.replace(it->start, it->end - it->start, "{" + *fieldName + "}");
        // Each field is added once, however often it appears. Walking backwards and inserting at
        // the front puts fields in the order of their last appearance. For example, "{{a}} {{b}}
        // {{a}}" gives b, then a.
        const bool present = std::any_of(fields.begin(), fields.end(),
                                         [&](const core::FormField& f) { return f.name == *fieldName; });
        if (!present) {
            fields.insert(fields.begin(), makeField(*fieldName, specs));
        }
    }
}

// A form layout's [[field]] as the {{form.field}} placeholder it stands for.
std::string formLayout(const std::string& layout)
{
    std::string out;
    std::size_t at = 0;
    while (at < layout.size()) {
        const auto start = layout.find("[[", at);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = start + 2;
        // Layout names allow - but not dots, unlike the {{…}} names that placeholders reads.
        while (end < layout.size()
               && (std::isalnum(static_cast<unsigned char>(layout[end])) || layout[end] == '_' || layout[end] == '-')) {
            ++end;
        }
        if (end > start + 2 && layout.compare(end, 2, "]]") == 0) {
            out.append(layout, at, start - at);
            out += "{{form." + layout.substr(start + 2, end - start - 2) + "}}";
            at = end + 2;
        } else {
            // An unmatched "[[" is copied through, and scanning resumes just after it.
            out.append(layout, at, start + 2 - at);
            at = start + 2;
        }
    }
    // This copies whatever follows the last match. If no "[[" was found, it copies the whole
    // layout.
    out.append(layout, at, std::string::npos);
    return out;
}

struct ParsedFile {
    std::vector<core::Snippet> snippets;
    // Notes are keyed by snippet id, so they stay attached to their snippet when snippets from
    // several files are merged into one plan.
    std::map<core::Uuid, std::vector<std::string>> flagged;
    // Import paths are kept exactly as written. plan resolves them against the importing file's
    // folder.
    std::vector<std::string> imports;
    LeftOut leftOut; // matches
};

// A key given a value, null counting as none.
bool given(const YAML::Node& node)
{
    // A key written with no value, such as "replace:", counts as not given.
    return node && !node.IsNull();
}

class FileReader {
public:
    // One reader serves one file. m_nodes and m_textBytes add up over that file only, because plan
    // creates a new reader for each file.
    FileReader(const std::string& fileName, core::Date now)
        : m_fileName(fileName)
        , m_now(now)
    {
    }

    core::Result<ParsedFile, ImportError> read(std::string_view text)
    {
        if (!text::isUtf8(text)) {
            return ImportError::unreadable(m_fileName, "not UTF-8 text");
        }
        // The nesting is checked on the raw text before yaml-cpp builds a tree, so a file nested
        // too deeply is refused with that problem.
        if (auto problem = input::yamlNestingProblem(text); !problem.empty()) {
            return ImportError::unreadable(m_fileName, problem);
        }
        // yaml-cpp throws for a malformed file, and for a tree walked in a
        // way its shape does not allow: either is a file we cannot read.
        try {
            return readTree(YAML::Load(std::string(text)));
        } catch (const YAML::Exception& error) {
            std::string detail = error.msg;
            // yaml-cpp gives zero-based lines, so one is added for the message.
            if (error.mark.line >= 0) {
                detail = "line " + std::to_string(error.mark.line + 1) + ": " + detail;
            }
            return ImportError::unreadable(m_fileName, detail);
        }
    }

private:
    core::Result<ParsedFile, ImportError> readTree(const YAML::Node& top)
    {
        ParsedFile parsed;
        // An empty document yields no snippets and no error. planFromText and plan then report the
        // source as empty.
        if (!top || top.IsNull()) {
            return parsed;
        }
        if (!top.IsMap()) {
            return ImportError::unreadable(m_fileName, "the top level is not a mapping");
        }
        // Only a list of imports is read, and entries that are not text are skipped.
        if (const YAML::Node imports = top["imports"]; imports && imports.IsSequence()) {
            for (const auto& entry : imports) {
                if (auto path = scalar(entry)) {
                    parsed.imports.push_back(*path);
                }
            }
        }
        const YAML::Node matches = top["matches"];
        // A file with imports but no matches is still read, so what it imports is still followed.
        if (!matches || matches.IsNull()) {
            return parsed;
        }
        if (!matches.IsSequence()) {
            return ImportError::unreadable(m_fileName, lineOf(matches) + "matches is not a list");
        }
        for (const auto& item : matches) {
            // Matches and variables share one counter, so the cap covers both together.
            if (++m_nodes > maxNodes) {
                return ImportError::unreadable(m_fileName, "too many matches");
            }
            if (!item.IsMap()) {
                return ImportError::unreadable(m_fileName, lineOf(item) + "a match that is not a mapping");
            }
            if (auto error = match(item, parsed)) {
                return *error;
            }
        }
        return parsed;
    }

    // This returns an error only when a limit is passed. Any other problem leaves just this match
    // out and counts why.
    std::optional<ImportError> match(const YAML::Node& item, ParsedFile& parsed)
    {
        std::vector<std::string> triggers;
        bool isRegex = false;
        // If more than one key is set, trigger wins over triggers, and triggers wins over regex.
        if (auto trigger = scalar(item["trigger"])) {
            triggers.push_back(*trigger);
        } else if (const YAML::Node list = item["triggers"]; list && list.IsSequence()) {
            for (const auto& entry : list) {
                if (auto trigger = scalar(entry)) {
                    triggers.push_back(*trigger);
                }
            }
        } else if (auto regex = scalar(item["regex"])) {
            triggers.push_back(*regex);
            isRegex = true;
        }
        // If the first trigger is empty, the whole match is left out, even if later triggers are
        // set.
        if (triggers.empty() || triggers.front().empty()) {
            const YAML::Node list = item["triggers"];
            const bool wrongList = given(list)
                && (!list.IsSequence()
                    || std::any_of(list.begin(), list.end(), [](const YAML::Node& n) { return !n.IsScalar(); }));
            const bool wrongType = (given(item["trigger"]) && !item["trigger"].IsScalar()) || wrongList
                || (given(item["regex"]) && !item["regex"].IsScalar());
            if (wrongType) {
                parsed.leftOut.add(reason::notText.first, reason::notText.second);
            } else {
                parsed.leftOut.add("without a trigger", "without a trigger");
            }
            return std::nullopt;
        }
        // A text that is a list or a mapping would come in empty.
        for (const char* key : {"replace", "form", "markdown", "html", "image_path"}) {
            if (given(item[key]) && !item[key].IsScalar()) {
                parsed.leftOut.add(reason::notText.first, reason::notText.second);
                return std::nullopt;
            }
        }

        std::vector<std::string> extraNotes;
        std::string content;
        FieldSpecs specs;
        // If more than one key is set, replace comes first, then form, markdown, html and
        // image_path. An image leaves the content empty and only adds a note.
        if (auto replace = scalar(item["replace"])) {
            content = *replace;
        } else if (auto form = scalar(item["form"])) {
            content = formLayout(*form);
            if (const YAML::Node formFields = item["form_fields"]; formFields && formFields.IsMap()) {
                for (const auto& entry : formFields) {
                    if (auto key = scalar(entry.first)) {
                        specs.byName[*key] = entry.second;
                    }
                }
            }
        } else if (auto markdown = scalar(item["markdown"])) {
            content = *markdown;
            extraNotes.push_back("Espanso's Markdown text came across as written; its formatting is not applied.");
        } else if (auto html = scalar(item["html"])) {
            content = *html;
            extraNotes.push_back("Espanso's HTML text came across as written; its formatting is not applied.");
        } else if (auto image = scalar(item["image_path"])) {
            extraNotes.push_back("An image in Espanso (" + *image
                                 + "). Typlark does not insert images; give this snippet a text.");
        }

        std::set<std::string> variables;
        std::set<std::string> formVars;
        std::vector<std::string> varNotes;
        if (const YAML::Node vars = item["vars"]; vars && vars.IsSequence()) {
            for (const auto& var : vars) {
                if (++m_nodes > maxNodes) {
                    return ImportError::unreadable(m_fileName, "too many variables");
                }
                if (!var.IsMap()) {
                    continue;
                }
                const auto varName = scalar(var["name"]);
                if (!varName || varName->empty()) {
                    continue;
                }
                const std::string type = scalar(var["type"]).value_or("");
                // A form variable adds its field specs and becomes a prefix for names like
                // {{var.field}}. It gets no note, because its fields become fill-ins.
                if (type == "form") {
                    formVars.insert(*varName);
                    // A form variable may come without params; indexing a
                    // missing node would throw.
                    const YAML::Node params = var["params"];
                    const YAML::Node fields = params && params.IsMap() ? params["fields"] : YAML::Node();
                    if (fields && fields.IsMap()) {
                        for (const auto& entry : fields) {
                            if (auto key = scalar(entry.first)) {
                                specs.byName[*key] = entry.second;
                            }
                        }
                    }
                    continue;
                }
                // Any other variable becomes a fill-in of the same name, whatever its type, and
                // gets a note saying so.
                variables.insert(*varName);
                varNotes.push_back("Espanso's {{" + *varName + "}} is "
                                   + (type.empty() ? "a variable" : "a " + type + " variable")
                                   + "; Typlark asks for it in a fill-in field instead.");
            }
        }

        std::vector<core::FormField> fields;
        std::vector<std::string> notes;
        placeholders(content, variables, formVars, specs, fields, notes);
        // Espanso's $|$ cursor marker becomes Typlark's {cursor}. This replacement comes after the
        // placeholders are turned into {name} tokens.
        content = text::replaceAll(std::move(content), "$|$", "{cursor}");
        // Notes are kept in this order: placeholders kept as written, variables, other triggers,
        // then format notes.
        notes.insert(notes.end(), varNotes.begin(), varNotes.end());
        if (triggers.size() > 1) {
            std::string others;
            // For example, the triggers :a, :b, :c and :d give “:b”, “:c” and “:d”.
            for (std::size_t i = 1; i < triggers.size(); ++i) {
                if (i > 1) {
                    others += i + 1 == triggers.size() ? " and " : ", ";
                }
                others += inQuotes(triggers[i]);
            }
            notes.push_back("Espanso also fired this on " + others
                            + ". Typlark keeps the first trigger; add a snippet for each other one you need.");
        }
        notes.insert(notes.end(), extraNotes.begin(), extraNotes.end());

        // The count adds up over every match in the file, so many small texts can pass the cap
        // together.
        m_textBytes += content.size();
        if (m_textBytes > maxTextBytes) {
            return ImportError::unreadable(m_fileName, "more text than 256 MiB");
        }
        const std::string label = scalar(item["label"]).value_or("");
        // An empty or missing label falls back to the first trigger. A regex match is labelled
        // with its pattern.
        core::Snippet snippet = oneGroup::snippet(triggers.front(), std::move(content),
                                                  label.empty() ? triggers.front() : label, m_now);
        snippet.isRegex = isRegex;
        // Most have none: a snippet keeps a side record only for what is set.
        if (!fields.empty()) {
            snippet.rare().fields = std::move(fields);
        }
        if (!notes.empty()) {
            parsed.flagged[snippet.id] = std::move(notes);
        }
        parsed.snippets.push_back(std::move(snippet));
        return std::nullopt;
    }

    std::string m_fileName;
    core::Date m_now;
    std::size_t m_nodes = 0;
    std::size_t m_textBytes = 0;
};

std::string groupNameFor(const std::filesystem::path& file)
{
    const std::string stem = input::stemOf(file);
    // For example, base.yml gives the group "Espanso", greet/package.yml gives "greet", and
    // email.yml gives "email".
    if (stem == "base") {
        return "Espanso";
    }
    if (input::nameOf(file) == "package.yml" && file.has_parent_path()) {
        return input::nameOf(file.parent_path());
    }
    return stem;
}

// Whether `path` lies inside `root`, links resolved.
bool inside(const std::filesystem::path& root, const std::filesystem::path& path)
{
    std::error_code ec;
    // weakly_canonical resolves links in the parts of the path that exist, so a link cannot lead
    // an import out of root.
    const auto base = std::filesystem::weakly_canonical(root, ec);
    if (ec) {
        return false;
    }
    const auto target = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    auto b = base.begin();
    auto t = target.begin();
    // The paths are compared component by component, not as strings. So /a/bc/x is not inside
    // /a/b, even though the string /a/b is a prefix of it.
    for (; b != base.end(); ++b, ++t) {
        if (t == target.end() || *b != *t) {
            return false;
        }
    }
    return true;
}

} // namespace

std::filesystem::path EspansoImporter::standardFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require. Without
    // HOME, the result is the relative path .config/espanso.
    if (config && *config == '/') {
        return std::filesystem::path(config) / "espanso";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config/espanso";
}

bool EspansoImporter::canImport(const std::filesystem::path& url) const
{
    // A folder is accepted if it holds a package.yml match file, or if any collected .yml or .yaml
    // file passes the content check.
    if (!input::isFolder(url)) {
        return isMatchFile(url);
    }
    std::vector<std::filesystem::path> files;
    if (isMatchFile(url / "package.yml")) {
        return true;
    }
    collectFiles(matchRoot(url), 0, files);
    return std::any_of(files.begin(), files.end(), isMatchFile);
}

PlanResult EspansoImporter::planFromText(std::string_view text, const std::string& fileName)
{
    const core::Date now = core::currentDate();
    // Imports are not followed here, because there is only text and no folder to resolve them
    // against.
    auto parsed = FileReader(fileName, now).read(text);
    if (!parsed) {
        return parsed.error();
    }
    if (parsed->snippets.empty()) {
        return ImportError::empty(fileName);
    }
    ImportPlan plan = oneGroup::plan(name, fileName, groupNameFor(fileName), std::move(parsed->snippets));
    plan.flagged = std::move(parsed->flagged);
    if (auto sentence = parsed->leftOut.sentence("match", "matches")) {
        plan.notices.push_back(std::move(*sentence));
    }
    return plan;
}

PlanResult EspansoImporter::plan(const std::filesystem::path& url) const
{
    const std::string sourceName = input::nameOf(url);
    const bool folder = input::isFolder(url);
    // Imports must resolve inside this folder: the chosen folder itself, or the folder of the
    // chosen file.
    const std::filesystem::path allowed = folder ? url : url.parent_path();

    std::vector<std::filesystem::path> queue;
    LeftOut files;
    if (folder) {
        collectFiles(matchRoot(url), 0, queue, &files);
    } else {
        queue.push_back(url);
    }
    const core::Date now = core::currentDate();
    std::set<std::filesystem::path> seen;
    // Read in path order for a folder; a single file comes first, then what
    // it imports.
    std::vector<std::pair<std::filesystem::path, ParsedFile>> read;
    // The loop uses an index because the queue grows while it runs. A push_back could invalidate
    // iterators.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto file = queue[i].lexically_normal();
        // Paths are normalised before they are checked, so a file that is reached twice, or
        // imports that form a cycle, are read only once.
        if (!seen.insert(file).second) {
            continue;
        }
        // Links are followed only for the path the user chose. Files reached through a folder
        // listing or an import refuse links.
        auto data = input::readFile(file, file == url.lexically_normal() ? input::Links::follow : input::Links::refuse);
        if (!data) {
            // A single unreadable or malformed file fails the whole import; no partial plan is
            // returned.
            return data.error();
        }
        auto parsed = FileReader(input::nameOf(file), now).read(*data);
        if (!parsed) {
            return parsed.error();
        }
        for (const auto& entry : parsed->imports) {
            const auto target = (file.parent_path() / entry).lexically_normal();
            // An import is followed only if it has a .yml or .yaml name, exists, and lies inside
            // the allowed folder. Other imports are dropped without a notice.
            if (isMatchFileName(target) && input::exists(target) && inside(allowed, target)) {
                queue.push_back(target);
            }
        }
        read.emplace_back(file, std::move(parsed).value());
    }
    if (folder) {
        // A single file keeps its queue order: the file first, then what it imports,
        // breadth-first.
        std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    ImportPlan plan;
    plan.format = std::string(name);
    plan.source = sourceName;
    plan.keepsTriggersLiterally = true;
    LeftOut matches;
    for (auto& [file, parsed] : read) {
        // The left-out counts of files that produced no snippets still count toward the notice.
        for (const auto& r : parsed.leftOut.reasons()) {
            matches.add(r.one, r.many, r.count);
        }
        if (parsed.snippets.empty()) {
            continue;
        }
        plan.groups.push_back(oneGroup::group(groupNameFor(file), std::move(parsed.snippets), now));
        // The notes of all files go into one map keyed by snippet id.
        plan.flagged.merge(parsed.flagged);
    }
    if (plan.groups.empty()) {
        return ImportError::empty(sourceName);
    }
    // The notice about files that were passed over comes before the notice about matches that were
    // left out.
    if (auto sentence = files.sentence("file", "files")) {
        plan.notices.push_back(std::move(*sentence));
    }
    if (auto sentence = matches.sentence("match", "matches")) {
        plan.notices.push_back(std::move(*sentence));
    }
    return plan;
}

} // namespace typlark::importers
