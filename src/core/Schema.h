// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Document.h"
#include "Result.h"
#include "StoreError.h"

// Reading library data files: refuses what is not an object or was written
// by a newer version, brings older files up to date on their raw JSON, then
// decodes the envelope. Stateless; safe from any thread.
namespace typlark::core::Schema {

inline constexpr std::int64_t current = 1;

// What a file holds, for the migration steps.
enum class FileKind { group, settings };

// The schema version a top-level object claims: its whole-number
// "schemaVersion", else 0.
std::int64_t versionOf(const nlohmann::json& object);

// Runs the migration steps from `version` up to `current` on a top-level
// object. A version below 0 counts as 0 (there are no steps below it).
nlohmann::json migrate(nlohmann::json object, std::int64_t version, FileKind kind);

// Parses the bytes and brings them to the current schema: the top-level
// object of a current-version envelope. `source` only names the file in
// errors.
Result<nlohmann::json, StoreError> upgrade(std::string_view bytes, FileKind kind, const std::filesystem::path& source);

// The whole file, through AtomicFile::readRegular: a pipe, device or folder
// fails as notRegularFile without blocking, a file over its limit as tooLarge.
Result<std::string, StoreError> readBytes(const std::filesystem::path& file);

template <typename Payload>
Result<Document<Payload>, StoreError> decode(std::string_view bytes, FileKind kind, const std::filesystem::path& source)
{
    auto object = upgrade(bytes, kind, source);
    if (!object) {
        return object.error();
    }
    auto document = Document<Payload>::fromJson(*object);
    if (!document) {
        return StoreError::invalidRecord(source, document.error().message());
    }
    return std::move(document).value();
}

template <typename Payload> Result<Document<Payload>, StoreError> read(const std::filesystem::path& file, FileKind kind)
{
    auto bytes = readBytes(file);
    if (!bytes) {
        return bytes.error();
    }
    return decode<Payload>(*bytes, kind, file);
}

} // namespace typlark::core::Schema
