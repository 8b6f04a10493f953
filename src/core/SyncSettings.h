// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Date.h"
#include "DecodeError.h"
#include "RawEnum.h"
#include "Result.h"

namespace typlark::core {

// Which sync engine runs, and its bookkeeping.
struct SyncSettings {
    // The cloud engine is CouchDB: written "couchdb", read from "couchdb"
    // and from the "iCloud" of libraries written before. `iCloud` is its
    // old name in code.
    enum class Mode { off, folder, couchDB, iCloud = couchDB };

    Mode mode = Mode::off;
    std::string folderPath; // the shared sync folder
    std::optional<Date> lastSync;
    std::vector<std::string> unresolvedConflicts;
    // The CouchDB account; its password lives in the keyring.
    std::string couchServer{};
    std::string couchUser{};
    std::string couchLibrary = "Library";

    // No value while folderPath is empty.
    std::optional<std::filesystem::path> folder() const;

    // lastSync is optional and left out when absent; the CouchDB fields are
    // optional (libraries written before them lack them); the rest is
    // required.
    nlohmann::json toJson() const;
    static Result<SyncSettings, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const SyncSettings&) const = default;
};

template <> struct EnumTraits<SyncSettings::Mode> {
    static constexpr std::array cases{SyncSettings::Mode::off, SyncSettings::Mode::folder, SyncSettings::Mode::couchDB};
};

std::string_view toRaw(SyncSettings::Mode mode);
std::string_view word(SyncSettings::Mode mode);

} // namespace typlark::core
