// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/FolderFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/Document.h"
#include "core/Schema.h"

namespace typlark::sync::FolderFile {

Stamp Stamp::of(const struct stat& info)
{
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<Stamp> stamp(const std::filesystem::path& file)
{
    struct stat info { };
    if (::lstat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Stamp::of(info);
}

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::optional<Read> readGroup(const std::filesystem::path& file)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxSize) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // The file may have grown since fstat; never past the limit.
            if (static_cast<std::int64_t>(bytes.size()) >= maxSize + 1) {
                return std::nullopt;
            }
            bytes.resize(std::min<std::size_t>(bytes.size() * 2 + 4096, maxSize + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (static_cast<std::int64_t>(done) > maxSize) {
        return std::nullopt;
    }
    bytes.resize(done);
    auto document = core::Schema::decode<core::SnippetGroup>(bytes, core::Schema::FileKind::group, file);
    if (!document) {
        return std::nullopt;
    }
    if (::fstat(fd.get(), &info) != 0) {
        return std::nullopt;
    }
    return Read{std::move(document).value().payload, Stamp::of(info)};
}

} // namespace typlark::sync::FolderFile
