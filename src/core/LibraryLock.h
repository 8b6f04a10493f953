// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Result.h"
#include "StoreError.h"

namespace typlark::core {

// An advisory lock on the library folder, held as long as the object lives:
// one process writes a library at a time. The lock sits on a file inside the
// folder, so every spelling of the folder (a trailing slash, a symbolic
// link, a bind mount) meets the same lock. The holder's process id is
// written in the file for the sentence a second process shows.
class LibraryLock {
public:
    static constexpr const char* fileName = ".lock";

    // Takes the lock, or fails with libraryInUse when another open store
    // (in this process or another) holds it. A folder where no lock file can
    // be made (read-only media) gives a lock that holds nothing: no one can
    // write there either.
    static Result<LibraryLock, StoreError> acquire(const std::filesystem::path& root);
    // The process id of the holder (0 when it did not say), none when the
    // lock is free. Takes nothing.
    static std::optional<std::int64_t> holder(const std::filesystem::path& root);

    LibraryLock(LibraryLock&& other) noexcept;
    LibraryLock& operator=(LibraryLock&& other) noexcept;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    ~LibraryLock();

private:
    explicit LibraryLock(int fd)
        : m_fd(fd)
    {
    }

    int m_fd = -1;
};

} // namespace typlark::core
