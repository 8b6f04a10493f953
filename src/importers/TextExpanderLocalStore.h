// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Date.h"

namespace typlark::importers {

// What can be learned of a TextExpander installation without asking: the
// application, its settings file, the count of its browser data, and a note
// that sums it up. TextExpander has no Linux version, so `home` is any
// folder the user brings along: the real home (Dropbox and Google Drive keep
// the same places), a copied Mac home or a copied TextExpander folder.
struct TextExpanderLocalStore {
    static constexpr std::string_view bundleID = "com.smileonmymac.textexpander";

    // One TextExpander file found by the search.
    struct Library {
        std::filesystem::path url;
        core::Date modified{}; // distant past when unknown
        std::uintmax_t bytes = 0;

        std::string id() const { return url.string(); }
        // "Dropbox ▸ TextExpander": the last two folders holding the file.
        std::string location() const;

        bool operator==(const Library&) const = default;
    };

    bool appInstalled = false;
    std::optional<std::filesystem::path> appURL;
    std::optional<std::string> appVersion;
    std::optional<std::filesystem::path> readableLibrary;
    std::optional<std::filesystem::path> webKitData;
    std::optional<std::int64_t> expansionHistoryCount;
    std::string note;

    bool operator==(const TextExpanderLocalStore&) const = default;

    // Never fails: what cannot be found or read stays empty.
    static TextExpanderLocalStore detect(const std::filesystem::path& home);

    // TextExpander files under the home folder and mounted volumes
    // (/media/$USER, /run/media/$USER), newest first. Stops at the deadline
    // and keeps what it found. Blocks: not for the GUI thread.
    static std::vector<Library> findLibraries(std::chrono::duration<double> timeout);
    static std::vector<Library> findLibraries(std::chrono::duration<double> timeout,
                                              const std::vector<std::filesystem::path>& roots);

    // The records of one object store in a copy of a browser database, or
    // none when any step fails. The live file is never opened.
    static std::optional<std::int64_t> recordCount(const std::filesystem::path& db, std::string_view databaseName,
                                                   std::string_view store);
};

} // namespace typlark::importers
