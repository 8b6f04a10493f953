// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "core/Result.h"

namespace typlark::app {

// What becomes of a folder picked for sync, before anything changes: the
// folder sync will use (the pick itself when it is empty or already holds
// a "groups" entry, else its "Typlark" subfolder, so the library's files
// never mix with the user's), how many group files another computer
// already keeps there, the confirmation's wording, and making the folder.
struct SyncFolderPlan {
    std::filesystem::path picked;
    std::filesystem::path folder;
    int existingGroups = 0;

    explicit SyncFolderPlan(std::filesystem::path picked);

    bool usesPicked() const { return folder == picked; }
    std::string title() const;
    // Paragraphs separated by a blank line; groups is this computer's count.
    std::string explanation(std::size_t groups) const;
    // Makes the folder (and missing parents); an existing one is fine. The
    // sentence says why it could not be made.
    core::Result<void, std::string> prepare() const;

    // Group files in <folder>/groups: "*.json" that are neither removal
    // marks nor set-aside conflicts.
    static int countGroups(const std::filesystem::path& folder);
};

} // namespace typlark::app
