// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "Date.h"
#include "Result.h"
#include "StoreError.h"

namespace typlark::core {

// The one way library files are written: the bytes go to a hidden temporary
// file beside the target, are flushed to disk, and the temporary file is
// renamed over the target, so readers and crashes see the old or the new
// file, never a torn or empty one. Stateless; safe from any thread.
class AtomicFile {
public:
    AtomicFile() = delete;

    // Who may read what is written. The library is the user's own (0600
    // files, 0700 folders, whatever the umask); files written where the user
    // shares them (a sync folder, an export) follow the umask as any
    // program's do.
    enum class Access { owner, shared };
    static constexpr mode_t fileMode(Access access) { return access == Access::owner ? 0600 : 0666; }
    static constexpr mode_t folderMode(Access access) { return access == Access::owner ? 0700 : 0777; }

    // Which file a path names and how it looked: a file replaced, rewritten
    // or touched by someone else no longer matches.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    // The largest library file a load reads (a group of many thousand
    // snippets is a few megabytes).
    static constexpr std::int64_t readLimit = 64 * 1024 * 1024;

    static constexpr std::string_view temporarySuffix = ".tmp";

    // Writes the bytes to the target, creating its folder chain. On success
    // the target holds exactly the bytes; on failure it is unchanged. A
    // target that is a symbolic link stays one: the file it points to is
    // replaced.
    static Result<void, StoreError> write(std::string_view bytes, const std::filesystem::path& target,
                                          Access access = Access::owner);

    // The two halves of write(), for callers that must stage a file first:
    // writeTemporary() leaves a durable hidden file beside the target and
    // returns its path; commit() renames it over the target (deleting it when
    // that fails) and makes the rename durable.
    static Result<std::filesystem::path, StoreError>
    writeTemporary(std::string_view bytes, const std::filesystem::path& target, Access access = Access::owner);
    static Result<void, StoreError> commit(const std::filesystem::path& temporary, const std::filesystem::path& target);

    // The hidden temporary name of one write to the target:
    // ".<name>.<UUID>.tmp" in the target's folder.
    static std::filesystem::path temporaryPath(const std::filesystem::path& target);

    // Deletes the leftover temporary files (hidden names ending in ".tmp")
    // directly inside the folder and returns how many went. Never fails.
    static int sweepTemporaryFiles(const std::filesystem::path& folder);

    // Moves a file or folder to a path that must not exist yet (the trash,
    // staging): fails with EEXIST instead of replacing what is there.
    static Result<void, StoreError> renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

    // Makes the folder's entries (new names, renames) durable. Best effort.
    static void syncFolder(const std::filesystem::path& folder);

    // Creates the folder with its missing parents (all of them with the
    // access's mode); a folder already there keeps its mode.
    static Result<void, StoreError> createFolder(const std::filesystem::path& folder, Access access = Access::owner);

    // Takes the group's and others' rights away from the file or folder and,
    // when `recursive`, from everything in the folder, where this user owns
    // it. Symbolic links below the path are not followed (their targets are
    // the user's files elsewhere), nor is anything under `except`. Returns
    // how many entries changed. Never fails.
    static int makePrivate(const std::filesystem::path& path, const std::vector<std::filesystem::path>& except = {},
                           bool recursive = true);

    // The whole of a regular file (after following links) of at most
    // `limit` bytes. Never blocks on a pipe or device: those fail with
    // notRegularFile, larger files with tooLarge.
    static Result<std::string, StoreError> readRegular(const std::filesystem::path& file,
                                                       std::int64_t limit = readLimit);

    // Whether a read goes through a symbolic link. Files someone else may
    // have planted (a folder walk, a shared folder) refuse: the open fails
    // with ELOOP.
    enum class Links { follow, refuse };
    struct Contents {
        std::string bytes;
        struct stat info; // of the open file, taken after reading
    };
    // readRegular() for callers that also need to refuse links or to know
    // which version of the file the bytes came from.
    static Result<Contents, StoreError> readRegular(const std::filesystem::path& file, std::int64_t limit, Links links);

    // The stamp of the file a path names (after following links); none when
    // there is no such file.
    static std::optional<Stamp> stamp(const std::filesystem::path& file);

    // Where a write to the path lands: the path itself, or for a symbolic
    // link the file it finally points to (which need not exist yet).
    static std::filesystem::path writeTarget(const std::filesystem::path& path);

    // The file's last modification, to the microsecond; none when it cannot
    // be read.
    static std::optional<Date> modificationDate(const std::filesystem::path& file);
};

} // namespace typlark::core
