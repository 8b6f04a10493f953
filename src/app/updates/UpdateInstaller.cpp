// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateInstaller.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace typlark::app::updates::UpdateInstaller {

namespace fs = std::filesystem;

namespace {

// renameat2 with RENAME_NOREPLACE fails rather than overwrite an existing target, so neither step
// of swap can clobber a folder. On failure the errno text becomes the error.
core::Result<void, std::string> renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    return std::string(std::strerror(errno));
}

// Flushes the folder's directory entries so the renames reach the disk. A folder that cannot be
// opened is skipped without an error.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string applicationIn(const std::string& unpacked)
{
    std::error_code error;
    const fs::path root(unpacked);
    // symlink_status is used so that a symbolic link named typlark does not count as the
    // executable. The unpacked root itself is tried first.
    if (fs::is_regular_file(fs::symlink_status(root / "typlark", error))) {
        return root.string();
    }
    // Then each direct subfolder that is not itself a link is tried, and the first one holding a
    // regular typlark file wins.
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory(error) && !entry.is_symlink(error)
            && fs::is_regular_file(fs::symlink_status(entry.path() / "typlark", error))) {
            return entry.path().string();
        }
    }
    return {};
}

core::Result<std::string, SwapError> swap(const std::string& installed, const std::string& replacement)
{
    const fs::path target = fs::path(installed).lexically_normal();
    // The aside name is hidden and made unique by process id and steady-clock ticks, for example
    // ".Typlark.previous-4211-98765" for an installed Typlark. This keeps a leftover from an
    // earlier swap from blocking the no-replace rename.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".previous-";
    hidden += std::to_string(::getpid());
    hidden += '-';
    hidden += std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string aside = (target.parent_path() / hidden).string();
    if (auto moved = renameNoReplace(target.string(), aside); !moved) {
        return SwapError{"could not move the installed copy aside: " + moved.error(), false};
    }
    if (auto placed = renameNoReplace(replacement, target.string()); !placed) {
        SwapError error{"could not put the new copy in place: " + placed.error(), false};
        // If the new copy cannot be placed, the old one is moved back. Only when that also fails
        // does the sentence say where the old copy now lies.
        error.rolledBack = renameNoReplace(aside, target.string()).ok();
        if (!error.rolledBack) {
            error.sentence += "; the installed copy lies at " + aside;
        }
        return error;
    }
    syncFolder(target.parent_path().string());
    return aside;
}

} // namespace typlark::app::updates::UpdateInstaller
