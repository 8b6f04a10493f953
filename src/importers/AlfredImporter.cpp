// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlfredImporter.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>

#include "ArchiveLibrary.h"
#include "InputFile.h"
#include "LeftOut.h"
#include "OneGroupPlan.h"
#include "Plist.h"

namespace typlark::importers {

namespace {

constexpr std::size_t maxEntries = 10'000;
constexpr std::size_t maxEntryBytes = 16u * 1024 * 1024;
constexpr std::size_t maxArchiveBytes = 64u * 1024 * 1024;

// The first key of the list present decides; a value that is not a string
// gives none.
std::optional<std::string> field(const nlohmann::json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto found = object.find(key);
        if (found == object.end()) {
            continue;
        }
        if (found->is_string()) {
            return found->get<std::string>();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The first of the keys the object has, if any.
const nlohmann::json* firstOf(const nlohmann::json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const auto found = object.find(key); found != object.end()) {
            return &*found;
        }
    }
    return nullptr;
}

void walk(const nlohmann::json& value, std::vector<core::Snippet>& out, std::size_t& visited, core::Date now,
          LeftOut& leftOut)
{
    if (++visited > input::maxWalkNodes) {
        return;
    }
    if (value.is_array()) {
        for (const auto& item : value) {
            walk(item, out, visited, now, leftOut);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    if (const auto inner = value.find("alfredsnippet"); inner != value.end() && inner->is_object()) {
        walk(*inner, out, visited, now, leftOut);
        return;
    }
    std::string content = field(value, {"snippet", "text", "content", "expansion"}).value_or("");
    if (content.empty()) {
        // An entry (it has a keyword) whose text is a number, a list or
        // nothing: said in the preview, not passed over.
        const nlohmann::json* text = firstOf(value, {"snippet", "text", "content", "expansion"});
        if (firstOf(value, {"keyword", "trigger", "shortcut"})) {
            if (text && !text->is_string() && !text->is_null()) {
                leftOut.add(reason::notText.first, reason::notText.second);
            } else {
                leftOut.add("without a text", "without a text");
            }
            return;
        }
        if (text && (text->is_number() || text->is_boolean())) {
            leftOut.add(reason::notText.first, reason::notText.second);
            return;
        }
        for (const auto& item : value) {
            walk(item, out, visited, now, leftOut);
        }
        return;
    }
    std::string abbreviation = field(value, {"keyword", "trigger", "shortcut"}).value_or("");
    std::string label = field(value, {"name", "title", "label"}).value_or(abbreviation);
    out.push_back(oneGroup::snippet(std::move(abbreviation), std::move(content), std::move(label), now));
}

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The member names with a backslash and no slash, exactly as the archive's
// central directory stores them. libarchive turns each backslash of such a
// name into "/" when a Windows-style archiver wrote it; Alfred writes its
// collections that way on macOS, where "\AA [uid].json" is one file name
// (a snippet named \AA), so the stored name is the member's real name.
std::unordered_set<std::string> backslashedNames(std::string_view zip)
{
    constexpr std::size_t endRecord = 22;
    constexpr std::size_t header = 46;
    std::unordered_set<std::string> names;
    if (zip.size() < endRecord) {
        return names;
    }
    const std::size_t lowest = zip.size() > endRecord + 0xFFFF ? zip.size() - endRecord - 0xFFFF : 0;
    for (std::size_t end = zip.size() - endRecord + 1; end-- > lowest;) {
        if (littleEndian(zip, end, 4) != 0x06054b50) {
            continue;
        }
        const std::size_t count = littleEndian(zip, end + 10, 2);
        std::size_t at = littleEndian(zip, end + 16, 4);
        for (std::size_t i = 0; i < count && i < maxEntries; ++i) {
            if (at > zip.size() || zip.size() - at < header || littleEndian(zip, at, 4) != 0x02014b50) {
                break;
            }
            const std::size_t length = littleEndian(zip, at + 28, 2);
            const std::size_t skip = length + littleEndian(zip, at + 30, 2) + littleEndian(zip, at + 32, 2);
            if (zip.size() - at - header < length) {
                break;
            }
            std::string name(zip.substr(at + header, length));
            if (name.find('\\') != std::string::npos && name.find('/') == std::string::npos) {
                names.insert(std::move(name));
            }
            at += header + skip;
        }
        break;
    }
    return names;
}

std::string memberName(const char* given, const std::unordered_set<std::string>& backslashed)
{
    std::string name = given ? given : "";
    if (backslashed.empty() || name.find('/') == std::string::npos || name.find('\\') != std::string::npos) {
        return name;
    }
    std::string stored = name;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    return backslashed.contains(stored) ? stored : name;
}

// A name that climbs ("..") under either separator, or starts at a root or
// a drive. Nothing is ever written to disk, but such a name is not what a
// collection holds.
bool leadsOutside(std::string_view name)
{
    if (name.starts_with('/')
        || (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))) {
        return true;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// JSON members of an archive that gave no snippets, by why.
struct Skipped {
    int notFiles = 0; // links and special files
    int outside = 0;
    int inFolders = 0;
    int unreadable = 0;
    int noSnippets = 0;

    int total() const { return notFiles + outside + inFolders + unreadable + noSnippets; }

    // "3 entries were left out: 1 in a folder, 2 not readable as JSON."
    std::string sentence() const
    {
        std::vector<std::string> parts;
        auto add = [&parts](int count, const std::string& one, const std::string& many) {
            if (count > 0) {
                parts.push_back(std::to_string(count) + " " + (count == 1 ? one : many));
            }
        };
        add(inFolders, "in a folder", "in folders");
        add(outside, "with a name that leads outside the archive", "with names that lead outside the archive");
        add(notFiles, "that is a link, not a file", "that are links, not files");
        add(unreadable, "not readable as JSON", "not readable as JSON");
        add(noSnippets, "with no snippet in it", "with no snippet in them");
        std::string text = std::to_string(total()) + (total() == 1 ? " entry was" : " entries were") + " left out: ";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text += (i == 0 ? "" : ", ") + parts[i];
        }
        return text + ".";
    }
};

void noteMissingKeywords(ImportPlan& plan)
{
    const auto without = oneGroup::withoutAbbreviation(plan);
    if (without == 1) {
        plan.notices.push_back("1 snippet has no keyword: it comes in without an abbreviation, to insert from the "
                               "search palette.");
    } else if (without > 1) {
        plan.notices.push_back(std::to_string(without)
                               + " snippets have no keyword: they come in without an abbreviation, to insert from "
                                 "the search palette.");
    }
}

// The keys of the objects at the start of a JSON text, as far as it parses.
class KeyScan final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::set<std::string> keys;

    bool key(string_t& name) override
    {
        keys.insert(name);
        return keys.size() < 1000;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

} // namespace

bool AlfredImporter::recognises(const std::filesystem::path& url)
{
    if (input::extensionOf(url) != "json") {
        return false;
    }
    // Keys, not text: a snippet's text may name any key. TextExpander's
    // objects carry an abbreviation; Alfred's an "alfredsnippet"; Raycast's
    // a text and, when it has one, a keyword.
    KeyScan scan;
    const std::string head = input::readPrefix(url, 64 * 1024);
    (void)nlohmann::json::sax_parse(head, &scan, nlohmann::json::input_format_t::json, false);
    const auto has = [&scan](const char* key) { return scan.keys.contains(key); };
    return has("alfredsnippet") || (!has("abbreviation") && (has("keyword") || has("text")));
}

bool AlfredImporter::canImport(const std::filesystem::path& url) const
{
    return input::extensionOf(url) == "alfredsnippets" || recognises(url);
}

std::vector<core::Snippet> AlfredImporter::snippets(const nlohmann::json& value)
{
    LeftOut leftOut;
    return snippets(value, leftOut);
}

std::vector<core::Snippet> AlfredImporter::snippets(const nlohmann::json& value, LeftOut& leftOut)
{
    std::vector<core::Snippet> out;
    std::size_t visited = 0;
    walk(value, out, visited, core::currentDate(), leftOut);
    return out;
}

PlanResult AlfredImporter::plan(const std::filesystem::path& url) const
{
    const std::string fileName = input::nameOf(url);
    auto data = input::readFile(url);
    if (!data) {
        return data.error();
    }
    if (input::extensionOf(url) == "alfredsnippets") {
        return planFromArchive(*data, fileName);
    }
    return planFromJSON(*data, fileName);
}

PlanResult AlfredImporter::planFromJSON(std::string_view data, const std::string& fileName)
{
    if (auto problem = input::jsonNestingProblem(data); !problem.empty()) {
        return ImportError::unreadable(fileName, problem);
    }
    const auto root = nlohmann::json::parse(data, nullptr, false);
    if (root.is_discarded() || !(root.is_array() || root.is_object())) {
        return ImportError::unreadable(fileName);
    }
    LeftOut leftOut;
    auto found = snippets(root, leftOut);
    if (found.empty()) {
        return ImportError::empty(fileName);
    }
    ImportPlan plan = oneGroup::plan(name, fileName, input::stemOf(fileName), std::move(found));
    if (auto sentence = leftOut.sentence()) {
        plan.notices.push_back(std::move(*sentence));
    }
    noteMissingKeywords(plan);
    return plan;
}

PlanResult AlfredImporter::planFromArchive(std::string_view data, const std::string& fileName)
{
    const auto* library = ArchiveLibrary::get();
    if (!library) {
        return ImportError::unreadable(fileName, "the archive library could not be loaded");
    }
    std::unique_ptr<archive, ArchiveFree> reader(library->readNew());
    library->readSupportFormatZip(reader.get());
    if (library->readOpenMemory(reader.get(), data.data(), data.size()) != ARCHIVE_OK) {
        return ImportError::unreadable(fileName);
    }
    const auto backslashed = backslashedNames(data);
    std::vector<core::Snippet> collected;
    std::optional<std::string> infoPlist;
    Skipped skipped;
    LeftOut leftOut;
    std::size_t entries = 0;
    std::size_t total = 0;
    std::vector<char> chunk(65536);
    archive_entry* entry = nullptr;
    while (true) {
        const int status = library->readNextHeader(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            return ImportError::unreadable(fileName);
        }
        if (++entries > maxEntries) {
            return ImportError::unreadable(fileName, "more than 10,000 entries");
        }
        const std::string entryName = memberName(library->entryPathname(entry), backslashed);
        const bool json = input::extensionOf(entryName) == "json";
        // Only regular files at the top level: nothing is written to disk,
        // but a name that climbs or a link is not what a collection holds.
        // A backslash is part of a name here, never a folder.
        int* skip = nullptr;
        if (library->entryFiletype(entry) != AE_IFREG || library->entrySymlink(entry)
            || library->entryHardlink(entry)) {
            skip = &skipped.notFiles;
        } else if (leadsOutside(entryName)) {
            skip = &skipped.outside;
        } else if (entryName.find('/') != std::string::npos) {
            skip = &skipped.inFolders;
        }
        if (skip || !(json || entryName == "info.plist")) {
            // Other files (a collection's icon) are not entries we count.
            if (skip && json) {
                ++*skip;
            }
            library->readDataSkip(reader.get());
            continue;
        }
        std::string bytes;
        while (true) {
            const la_ssize_t got = library->readData(reader.get(), chunk.data(), chunk.size());
            if (got < 0) {
                bytes.clear();
                break;
            }
            if (got == 0) {
                break;
            }
            bytes.append(chunk.data(), static_cast<std::size_t>(got));
            total += static_cast<std::size_t>(got);
            if (bytes.size() > maxEntryBytes) {
                return ImportError::unreadable(fileName, "an entry larger than 16 MiB");
            }
            if (total > maxArchiveBytes) {
                return ImportError::unreadable(fileName, "more than 64 MiB unpacked");
            }
        }
        if (entryName == "info.plist") {
            infoPlist = std::move(bytes);
            continue;
        }
        // A file that cannot be decoded is passed over, as a collection's
        // stray file would be, and counted.
        if (!input::jsonNestingProblem(bytes).empty()) {
            ++skipped.unreadable;
            continue;
        }
        const auto value = nlohmann::json::parse(bytes, nullptr, false);
        if (value.is_discarded()) {
            ++skipped.unreadable;
            continue;
        }
        const std::size_t before = leftOut.total();
        auto found = snippets(value, leftOut);
        if (found.empty() && leftOut.total() == before) {
            ++skipped.noSnippets;
        }
        std::move(found.begin(), found.end(), std::back_inserter(collected));
    }
    if (collected.empty()) {
        return ImportError::empty(fileName);
    }
    std::string groupName = input::stemOf(fileName);
    if (infoPlist) {
        if (auto info = Plist::parse(*infoPlist); info && info->dict()) {
            if (const std::string* prefix = info->findString("snippetkeywordprefix"); prefix && !prefix->empty()) {
                for (auto& snippet : collected) {
                    // A snippet without a keyword stays without one: the
                    // prefix alone would fire it.
                    if (!snippet.abbreviation.empty()) {
                        snippet.abbreviation = *prefix + snippet.abbreviation;
                    }
                }
                groupName += " (" + *prefix + ")";
            }
        }
    }
    ImportPlan plan = oneGroup::plan(name, fileName, groupName, std::move(collected));
    if (skipped.total() > 0) {
        plan.notices.push_back(skipped.sentence());
    }
    if (auto sentence = leftOut.sentence("snippet", "snippets")) {
        plan.notices.push_back(std::move(*sentence));
    }
    noteMissingKeywords(plan);
    return plan;
}

} // namespace typlark::importers
