// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "core/SnippetGroup.h"

// Reading the files of a shared folder, which other machines (and, in a
// shared cloud folder, other people) write: only regular files, never
// through a symbolic link, no larger than 64 MiB.
namespace typlark::sync::FolderFile {

inline constexpr std::int64_t maxSize = 64LL * 1024 * 1024;

// What tells one version of a file from another: modification time to the
// nanosecond, size and inode. A foreign atomic write within one tick of a
// coarse clock (FAT, SMB: 2 s) still shows as a new inode.
struct Stamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t size = 0;
    std::uint64_t inode = 0;

    static Stamp of(const struct stat& info);
    bool operator==(const Stamp&) const = default;
};

// The stamp of the entry itself (a link is not followed); none when missing.
std::optional<Stamp> stamp(const std::filesystem::path& file);

struct Read {
    core::SnippetGroup group;
    Stamp stamp; // of the file the bytes came from, taken after reading
};

// Reads and decodes a group file; none when it is not a regular file, too
// large, unreadable, damaged or written by a newer schema version.
std::optional<Read> readGroup(const std::filesystem::path& file);

} // namespace typlark::sync::FolderFile
