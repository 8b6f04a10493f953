// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SyncFolderPlan.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace typlark::app {

namespace fs = std::filesystem;

namespace {

// The names in a folder; an empty list when it cannot be read.
std::vector<std::string> names(const fs::path& folder)
{
    // The walk stops at the first error. A folder that fails partway keeps the names read until
    // then.
    std::vector<std::string> out;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        out.push_back(it->path().filename().string());
    }
    return out;
}

bool present(const fs::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present. An error yields
    // a status that counts as absent.
    return fs::exists(fs::symlink_status(path, error));
}

std::string quoted(const std::string& name)
{
    // Wraps the name in curly double quotes, which are written as UTF-8 escapes.
    return "\u201C" + name + "\u201D";
}

} // namespace

SyncFolderPlan::SyncFolderPlan(fs::path pickedFolder)
    : picked(std::move(pickedFolder))
{
    // Dot-names are ignored. A folder holding only ".hidden" counts as empty and is used directly.
    // One holding "notes.txt" gets a Typlark subfolder, and one holding "groups" is used as
    // picked.
    std::vector<std::string> visible;
    for (std::string& name : names(picked)) {
        if (!name.starts_with('.')) {
            visible.push_back(std::move(name));
        }
    }
    const bool hasGroups = std::find(visible.begin(), visible.end(), "groups") != visible.end();
    folder = hasGroups || visible.empty() ? picked : picked / "Typlark";
    // Groups are counted in the folder actually chosen, which may be the Typlark subfolder.
    existingGroups = countGroups(folder);
}

int SyncFolderPlan::countGroups(const fs::path& folder)
{
    int count = 0;
    // Counts the ".json" files in groups, skipping names with ".removed-" or ".conflict-". A
    // missing or unreadable groups folder counts 0.
    for (const std::string& name : names(folder / "groups")) {
        if (name.ends_with(".json") && name.find(".removed-") == std::string::npos
            && name.find(".conflict-") == std::string::npos) {
            ++count;
        }
    }
    return count;
}

std::string SyncFolderPlan::title() const
{
    const std::string name = quoted(picked.filename().string());
    if (usesPicked()) {
        return "Sync through " + name + "?";
    }
    // Tells apart a Typlark subfolder that already exists from one that prepare will have to
    // create.
    if (present(folder)) {
        return "Sync through the Typlark folder in " + name + "?";
    }
    return "Make a Typlark folder in " + name + " and sync through it?";
}

std::string SyncFolderPlan::explanation(std::size_t groups) const
{
    const std::string name = quoted(picked.filename().string());
    std::vector<std::string> paragraphs;
    if (!usesPicked()) {
        paragraphs.push_back(present(folder) ? name
                                     + " holds other files, and it already has a Typlark folder, so Typlark uses "
                                       "that one."
                                             : name
                                     + " holds other files, so Typlark makes a new folder named Typlark inside it "
                                       "and keeps its own files there, apart from yours.");
    }
    // With no existing groups, the text names this computer's count as the starting files.
    // Otherwise it describes a merge: 3 existing and 5 local gives "Another computer already syncs
    // 3 snippet groups here. They merge with this computer's 5; …". With exactly 1, "group" stays
    // singular.
    if (existingGroups < 1) {
        paragraphs.push_back("Typlark writes one file per snippet group to the folder below, " + std::to_string(groups)
                             + " to start with.");
    } else {
        paragraphs.push_back("Typlark writes one file per snippet group to the folder below.");
        paragraphs.push_back("Another computer already syncs " + std::to_string(existingGroups) + " snippet group"
                             + (existingGroups == 1 ? "" : "s") + " here. They merge with this computer's "
                             + std::to_string(groups)
                             + "; nothing is replaced, and starter snippets nobody edited are not doubled.");
    }
    paragraphs.push_back(usesPicked() ? "On your other computer, choose this same folder in Settings \u203A Sync."
                                      : "On your other computer, choose that Typlark folder in Settings \u203A Sync.");
    // The paragraphs are joined with one blank line between them and none at the ends.
    std::string out;
    for (const std::string& p : paragraphs) {
        out += (out.empty() ? "" : "\n\n") + p;
    }
    return out;
}

core::Result<void, std::string> SyncFolderPlan::prepare() const
{
    std::error_code error;
    // An existing folder is not an error here. The directory check that follows rejects a path
    // that exists but is not a folder.
    fs::create_directories(folder, error);
    if (error) {
        // The message string is returned as the failure, and an empty result means the folder is
        // ready.
        return "Could not make the folder " + folder.string() + ": " + error.message() + ".";
    }
    if (!fs::is_directory(folder, error)) {
        return "Could not use " + folder.string() + ": it is not a folder.";
    }
    return {};
}

} // namespace typlark::app
