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

bool renameNoReplace(const std::string& from, const std::string& to, std::string& error)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    error = std::strerror(errno);
    return false;
}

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
    if (fs::is_regular_file(fs::symlink_status(root / "typlark", error))) {
        return root.string();
    }
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory(error) && !entry.is_symlink(error)
            && fs::is_regular_file(fs::symlink_status(entry.path() / "typlark", error))) {
            return entry.path().string();
        }
    }
    return {};
}

SwapResult swap(const std::string& installed, const std::string& replacement)
{
    SwapResult result;
    const fs::path target = fs::path(installed).lexically_normal();
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".previous-";
    hidden += std::to_string(::getpid());
    hidden += '-';
    hidden += std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string aside = (target.parent_path() / hidden).string();
    std::string error;
    if (!renameNoReplace(target.string(), aside, error)) {
        result.error = "could not move the installed copy aside: " + error;
        return result;
    }
    if (!renameNoReplace(replacement, target.string(), error)) {
        std::string back;
        result.rolledBack = renameNoReplace(aside, target.string(), back);
        result.error = "could not put the new copy in place: " + error;
        if (!result.rolledBack) {
            result.error += "; the installed copy lies at " + aside;
        }
        return result;
    }
    syncFolder(target.parent_path().string());
    result.ok = true;
    result.previous = aside;
    return result;
}

} // namespace typlark::app::updates::UpdateInstaller
