// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"
#include "core/Snippet.h"
#include "core/SnippetGroup.h"
#include "core/StoreError.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

// One conflict file as the Sync pane lists it: the versions the merge set
// aside, each beside the library's current one.
struct SyncConflict {
    struct Pair {
        std::optional<core::Snippet> current; // none when the library lost it
        core::Snippet other; // the set-aside version
        bool operator==(const Pair&) const = default;
    };
    std::filesystem::path file;
    std::string groupName;
    std::vector<std::string> labels; // label, or abbreviation when empty
    std::optional<core::Date> when; // the stamp of the file name
    std::vector<Pair> pairs;
    bool operator==(const SyncConflict&) const = default;
};

// Reading and resolving the conflict files of `sync/conflicts`. Stateless;
// main thread (it reads and edits the library through the store).
namespace SyncConflicts {

// The stamp in a conflict file name ("…conflict-2024-05-01T10-11-12", then
// maybe "-2"): its first 19 characters, read as UTC.
std::optional<core::Date> stampDate(const std::string& fileName);

// Every readable conflict file of the folder, newest first (no date: last);
// equal dates keep the listing order. An unreadable folder has none.
std::vector<SyncConflict> list(const std::filesystem::path& folder, const core::SnippetStore& store);

// Reads the set-aside group of a conflict file.
core::Result<core::SnippetGroup, core::StoreError> read(const std::filesystem::path& file);

// Puts the set-aside versions into the library (a lost group comes back
// whole, dated now; snippets are replaced where they are, or appended).
void adopt(core::SnippetGroup setAside, core::SnippetStore& store, core::Date now);

// Moves the file into the library's trash folder; a failure leaves it.
void retire(const std::filesystem::path& file, const std::filesystem::path& trash);

} // namespace SyncConflicts

} // namespace typlark::app
