// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace typlark::core {

namespace {

std::int64_t readHolder(int fd)
{
    char buffer[32]{};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) {
        return 0;
    }
    std::int64_t pid = 0;
    for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i) {
        pid = pid * 10 + (buffer[i] - '0');
    }
    return pid;
}

} // namespace

Result<LibraryLock, StoreError> LibraryLock::acquire(const std::filesystem::path& root)
{
    const auto file = root / fileName;
    // Close-on-exec: a script a snippet runs must not inherit the lock and
    // keep the library locked after Typlark quits.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EROFS || errno == EACCES || errno == EPERM) {
            return LibraryLock(-1);
        }
        return StoreError::writeFailed(file, errno);
    }
    // flock locks belong to the open file, so a second open in this process
    // conflicts as a second process does.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const std::int64_t pid = readHolder(fd);
            ::close(fd);
            return StoreError::libraryInUse(root, pid);
        }
        ::close(fd);
        // A file system without flock: run unlocked rather than not at all.
        return LibraryLock(-1);
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return LibraryLock(fd);
}

std::optional<std::int64_t> LibraryLock::holder(const std::filesystem::path& root)
{
    const int fd = ::open((root / fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::int64_t> result;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            result = readHolder(fd);
        }
    }
    ::close(fd); // also drops the shared lock just taken
    return result;
}

LibraryLock::LibraryLock(LibraryLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

LibraryLock::~LibraryLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace typlark::core
