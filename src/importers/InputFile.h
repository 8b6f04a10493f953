// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ImportError.h"
#include "core/Result.h"

// Every file a reader opens may have been made to hurt it. These helpers
// hold the limits all readers share.
namespace typlark::importers::input {

inline constexpr std::uintmax_t maxFileBytes = 64u * 1024 * 1024;
// The detail of a file refused for its size.
inline constexpr std::string_view tooLarge = "larger than 64 MiB";
// The details of input refused before a parser sees all of it.
inline constexpr std::string_view tooDeep = "nested more than 64 levels deep";
inline constexpr std::string_view tooManyValues = "too many values";
// Whether a parse failure is such a refusal (said as "Could not read …"),
// not input of another format.
inline bool isRefusal(std::string_view detail)
{
    return detail == tooDeep || detail == tooManyValues;
}
// Nesting of JSON, property lists and YAML.
inline constexpr int maxDepth = 64;
// Nodes a walk through a decoded tree visits before it stops.
inline constexpr std::size_t maxWalkNodes = 100'000;
// Levels below the chosen folder a folder walk enters.
inline constexpr int maxFolderDepth = 8;
// Rows a table may hold. Each snippet costs the library far more memory
// than its row costs the file; past this a table is refused, not half read.
inline constexpr std::size_t maxTableRows = 100'000;
inline constexpr std::string_view tooManyRows = "more than 100,000 rows; split it into smaller files";

// The file's last path component, as error messages name it.
std::string nameOf(const std::filesystem::path& path);
// The lower-cased extension without its dot ("" when none).
std::string extensionOf(const std::filesystem::path& path);
// The last path component without its extension.
std::string stemOf(const std::filesystem::path& path);

enum class Links {
    follow, // the file the user chose may be a link to it
    refuse, // met in a folder walk: a link is not opened
};

// Reads a whole regular file of at most maxFileBytes. Anything else (a
// folder, a FIFO, a device, a link when refused, a larger file) is
// `unreadable` with what went wrong.
core::Result<std::string, ImportError> readFile(const std::filesystem::path& path, Links links = Links::follow);

// The first `count` bytes of a regular file; empty when it cannot be read.
std::string readPrefix(const std::filesystem::path& path, std::size_t count);

bool isFolder(const std::filesystem::path& path);
bool exists(const std::filesystem::path& path);

struct Entry {
    std::filesystem::path path;
    bool folder = false;
};
// The folder's entries that are regular files or folders, sorted by name;
// links and special files are left out (and given in `passedOver`, when
// asked for). Empty when it cannot be listed.
std::vector<Entry> list(const std::filesystem::path& folder, std::vector<std::filesystem::path>* passedOver = nullptr);

// Why bytes may not be handed to a recursive parser: nesting deeper than
// maxDepth. Empty when they may.
std::string jsonNestingProblem(std::string_view text);
std::string xmlNestingProblem(std::string_view text);
// YAML nests by indentation, by "- " items on one line and by flow
// brackets; the estimate counts all three and never falls below the depth
// the parser reaches.
std::string yamlNestingProblem(std::string_view text);

} // namespace typlark::importers::input
