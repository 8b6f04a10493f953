// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Date.h"
#include "Result.h"
#include "Snippet.h"
#include "StoreError.h"
#include "StoreLayout.h"
#include "Uuid.h"

namespace typlark::core {

// Earlier states of each snippet, one file per state under
// versions/<snippet id>/, named by the instant recorded. Rapid edits fold
// together (a new file only when the newest is coalesceWindow old) and files
// older than the retention go at the next sweep.
class VersionStore {
public:
    struct Version {
        std::filesystem::path file;
        Date savedAt; // the file's modification date; the distant past when unreadable
        bool operator==(const Version&) const = default;
    };

    explicit VersionStore(StoreLayout layout)
        : m_layout(std::move(layout))
    {
    }

    const StoreLayout& layout() const { return m_layout; }
    std::chrono::seconds retention{90L * 24 * 3600};
    std::chrono::seconds coalesceWindow{120};

    // Saves the previous state of a snippet unless the newest saved version
    // is younger than the coalescing window (or dated after `at`). True when
    // a file was written.
    Result<bool, StoreError> record(const Snippet& previous, Date at) const;
    // Saves the last state of a removed snippet whatever the window says:
    // it is the only copy left.
    Result<bool, StoreError> recordRemoved(const Snippet& previous, Date at) const;

    // Newest first. Never fails: no folder is no versions.
    std::vector<Version> versionsFor(const Uuid& snippetID) const;
    Result<Snippet, StoreError> load(const Version& version) const;
    // Deletes version files older than the retention and the folders it
    // empties; returns the number of files deleted.
    int sweep(Date now) const;

    std::filesystem::path folderFor(const Uuid& snippetID) const;
    // "2025-03-05T14-07-09.123.json": the instant in UTC with milliseconds.
    static std::string fileName(Date at);

private:
    Result<bool, StoreError> write(const Snippet& previous, Date at) const;

    StoreLayout m_layout;
};

} // namespace typlark::core
