// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlfredImporter.h"

#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "InputFile.h"
#include "OneGroupPlan.h"
#include "Plist.h"
#include "core/Unicode.h"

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

void walk(const nlohmann::json& value, std::vector<core::Snippet>& out, std::size_t& visited, core::Date now)
{
    if (++visited > input::maxWalkNodes) {
        return;
    }
    if (value.is_array()) {
        for (const auto& item : value) {
            walk(item, out, visited, now);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    if (const auto inner = value.find("alfredsnippet"); inner != value.end() && inner->is_object()) {
        walk(*inner, out, visited, now);
        return;
    }
    std::string content = field(value, {"snippet", "text", "content", "expansion"}).value_or("");
    if (content.empty()) {
        for (const auto& item : value) {
            walk(item, out, visited, now);
        }
        return;
    }
    std::string abbreviation = field(value, {"keyword", "trigger", "shortcut"}).value_or("");
    std::string label = field(value, {"name", "title", "label"}).value_or(abbreviation);
    out.push_back(oneGroup::snippet(std::move(abbreviation), std::move(content), std::move(label), now));
}

struct ArchiveFree {
    void operator()(archive* handle) const { archive_read_free(handle); }
};

} // namespace

bool AlfredImporter::recognises(const std::filesystem::path& url)
{
    if (input::extensionOf(url) != "json") {
        return false;
    }
    const std::string head = core::unicode::sanitized(input::readPrefix(url, 4000));
    return head.find("alfredsnippet") != std::string::npos
        || (head.find("\"keyword\"") != std::string::npos && head.find("\"text\"") != std::string::npos);
}

bool AlfredImporter::canImport(const std::filesystem::path& url) const
{
    return input::extensionOf(url) == "alfredsnippets" || recognises(url);
}

std::vector<core::Snippet> AlfredImporter::snippets(const nlohmann::json& value)
{
    std::vector<core::Snippet> out;
    std::size_t visited = 0;
    walk(value, out, visited, core::currentDate());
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
    auto found = snippets(root);
    if (found.empty()) {
        return ImportError::empty(fileName);
    }
    return oneGroup::plan(name, fileName, input::stemOf(fileName), std::move(found));
}

PlanResult AlfredImporter::planFromArchive(std::string_view data, const std::string& fileName)
{
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), data.data(), data.size()) != ARCHIVE_OK) {
        return ImportError::unreadable(fileName);
    }
    std::vector<core::Snippet> collected;
    std::optional<std::string> infoPlist;
    std::size_t entries = 0;
    std::size_t total = 0;
    std::vector<char> chunk(65536);
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            return ImportError::unreadable(fileName);
        }
        if (++entries > maxEntries) {
            return ImportError::unreadable(fileName, "more than 10,000 entries");
        }
        const char* path = archive_entry_pathname(entry);
        const std::string entryName = path ? path : "";
        // Only regular files at the top level: nothing is written to disk,
        // but a name that climbs or a link is not what a collection holds.
        const bool plain = archive_entry_filetype(entry) == AE_IFREG && !archive_entry_symlink(entry)
            && !archive_entry_hardlink(entry) && !entryName.empty() && entryName.find('/') == std::string::npos
            && entryName.find("..") == std::string::npos;
        const std::string ext = input::extensionOf(entryName);
        const bool wanted = plain && (ext == "json" || entryName == "info.plist");
        if (!wanted) {
            archive_read_data_skip(reader.get());
            continue;
        }
        std::string bytes;
        while (true) {
            const la_ssize_t got = archive_read_data(reader.get(), chunk.data(), chunk.size());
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
        // stray file would be.
        if (!input::jsonNestingProblem(bytes).empty()) {
            continue;
        }
        const auto value = nlohmann::json::parse(bytes, nullptr, false);
        if (value.is_discarded()) {
            continue;
        }
        auto found = snippets(value);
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
                    snippet.abbreviation = *prefix + snippet.abbreviation;
                }
                groupName += " (" + *prefix + ")";
            }
        }
    }
    return oneGroup::plan(name, fileName, groupName, std::move(collected));
}

} // namespace typlark::importers
