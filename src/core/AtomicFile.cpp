// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Uuid.h"

namespace typlark::core {

namespace {

// Owns one POSIX descriptor and closes it on every return path. It cannot be copied, so no two
// owners close the same number.
class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Returns 0 or the errno of a failed close (which can report a lost write).
    int close()
    {
        int result = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0) {
            result = errno;
        }
        // Marked closed even when close fails, so the destructor never closes the number a second
        // time.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// A bare file name has an empty parent. "." stands for the working directory, so open, mkdir and
// fsync get a real path.
std::filesystem::path folderOf(const std::filesystem::path& target)
{
    auto folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

// Example: /lib/notes.json gives /lib/.notes.json.<random uuid> followed by temporarySuffix. The
// name is hidden, lies in the target's folder so the rename stays on one file system, and has the
// shape sweepTemporaryFiles removes.
std::filesystem::path AtomicFile::temporaryPath(const std::filesystem::path& target)
{
    std::string name(1, '.');
    name += target.filename().string();
    name += '.';
    name += Uuid::random().toString();
    name += temporarySuffix;
    return folderOf(target) / name;
}

// Recurses up to the first folder that exists, then makes each missing one on the way back down.
// EEXIST is accepted because the folder may appear between the check and mkdir.
Result<void, StoreError> AtomicFile::createFolder(const std::filesystem::path& folder, Access access)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        // Missing parents first, each made with the access's mode.
        const auto parent = folder.parent_path();
        // The root is its own parent, which ends the recursion there.
        if (!parent.empty() && parent != folder) {
            if (auto made = createFolder(parent, access); !made) {
                return made;
            }
        }
        if (::mkdir(folder.c_str(), folderMode(access)) != 0 && errno != EEXIST) {
            return StoreError::folderFailed(folder, errno);
        }
    }
    // create_directories reports success when a file of that name exists.
    if (!std::filesystem::is_directory(folder, ec)) {
        return StoreError::folderFailed(folder, ENOTDIR);
    }
    return {};
}

// Returns the path of a complete, synced copy. The caller must commit it; on any failure here the
// copy has already been removed.
Result<std::filesystem::path, StoreError> AtomicFile::writeTemporary(std::string_view bytes,
                                                                     const std::filesystem::path& target, Access access)
{
    if (auto made = createFolder(folderOf(target), access); !made) {
        return made.error();
    }
    const auto temporary = temporaryPath(target);
    // O_EXCL makes open fail rather than reuse a file already at that name. The mode comes from
    // the access level.
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode(access)));
    if (!fd.valid()) {
        return StoreError::writeFailed(target, errno);
    }
    auto fail = [&](int error) -> Result<std::filesystem::path, StoreError> {
        fd.close();
        // A partial copy would only fill the disk further; drop it now.
        ::unlink(temporary.c_str());
        return StoreError::writeFailed(target, error);
    };
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from the offset; EINTR repeats
    // the same call.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename makes it the target, or a
    // crash can leave an empty file under the target's name.
    if (::fdatasync(fd.get()) != 0) {
        return fail(errno);
    }
    // A failed close can report a lost write, so it fails the whole write.
    if (const int error = fd.close(); error != 0) {
        return fail(error);
    }
    return temporary;
}

// rename replaces the target in one step, so readers see the old or the new contents and never a
// mix. The folder is then synced so the new name survives a crash; that sync's result is ignored.
Result<void, StoreError> AtomicFile::commit(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return StoreError::renameFailed(target, error);
    }
    syncFolder(folderOf(target));
    return {};
}

// Example: a link notes.json pointing to ../sync/notes.json resolves to its
// folder/../sync/notes.json, because a relative link is joined to the link's own folder. A missing
// name, a name that is not a link, or an unreadable link stops the walk.
std::filesystem::path AtomicFile::writeTarget(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    // A bounded walk: a loop of links ends as the last name met.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(current, ec)) {
            return current;
        }
        const auto next = std::filesystem::read_symlink(current, ec);
        if (ec) {
            return current;
        }
        current = next.is_absolute() ? next : folderOf(current) / next;
    }
    return current;
}

Result<void, StoreError> AtomicFile::write(std::string_view bytes, const std::filesystem::path& target, Access access)
{
    // Renaming over a link would put a regular file in its place and cut
    // the user's link (to a synced folder, say).
    const auto file = writeTarget(target);
    // The temporary is made in the resolved file's folder, so commit renames within one folder.
    auto temporary = writeTemporary(bytes, file, access);
    if (!temporary) {
        return temporary.error();
    }
    return commit(*temporary, file);
}

Result<std::string, StoreError> AtomicFile::readRegular(const std::filesystem::path& file, std::int64_t limit)
{
    // Follows links and drops the stat record, keeping only the bytes.
    auto contents = readRegular(file, limit, Links::follow);
    if (!contents) {
        return contents.error();
    }
    return std::move(contents->bytes);
}

// Type and size are checked on the open descriptor rather than the path, so the file read is the
// one checked. With Links::refuse, O_NOFOLLOW makes open fail when the last name is a link.
Result<AtomicFile::Contents, StoreError> AtomicFile::readRegular(const std::filesystem::path& file, std::int64_t limit,
                                                                 Links links)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer for ever. It has no effect on regular files.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse) {
        flags |= O_NOFOLLOW;
    }
    Fd fd(::open(file.c_str(), flags));
    if (!fd.valid()) {
        return StoreError::readFailed(file, errno);
    }
    Contents contents{{}, {}};
    struct stat& st = contents.info;
    if (::fstat(fd.get(), &st) != 0) {
        return StoreError::readFailed(file, errno);
    }
    // FIFOs, devices, sockets and directories are refused before any read.
    if (!S_ISREG(st.st_mode)) {
        return StoreError::notRegularFile(file);
    }
    if (st.st_size > limit) {
        return StoreError::tooLarge(file, st.st_size, limit);
    }
    std::string& bytes = contents.bytes;
    // The reserve uses the size seen at open; the loop still reads until end of file, whatever the
    // size is then.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return StoreError::readFailed(file, errno);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file still growing as it is read must not outgrow the limit.
        if (static_cast<std::int64_t>(bytes.size()) > limit) {
            return StoreError::tooLarge(file, static_cast<std::int64_t>(bytes.size()), limit);
        }
    }
    // The record is refreshed after reading, so the caller gets the size and times of what was
    // read, not of what was there at opening.
    if (::fstat(fd.get(), &st) != 0) {
        return StoreError::readFailed(file, errno);
    }
    return contents;
}

// Device and inode tell a replaced file from the same one; size and modification time tell a
// changed one. Example: mtime 10 s and 5 ns gives 10000000005. Links are followed, and a failed
// stat gives none.
std::optional<AtomicFile::Stamp> AtomicFile::stamp(const std::filesystem::path& file)
{
    struct stat st { };
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                 static_cast<std::int64_t>(st.st_size),
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Removes only entries whose names start with a dot and end with temporarySuffix. It returns how
// many were removed, 0 when the folder cannot be listed, and an iteration error ends the sweep.
int AtomicFile::sweepTemporaryFiles(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return 0;
    }
    int count = 0;
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') && name.ends_with(temporarySuffix)) {
            std::error_code removeError;
            if (std::filesystem::remove(it->path(), removeError) && !removeError) {
                ++count;
            }
        }
    }
    return count;
}

// With RENAME_NOREPLACE the rename fails with EEXIST instead of replacing the destination.
Result<void, StoreError> AtomicFile::renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolder(folderOf(to));
        if (folderOf(to) != folderOf(from)) {
            syncFolder(folderOf(from));
        }
        return {};
    }
    int error = errno;
    // These errors mean the kernel or file system lacks the flag. For a non-directory, link fails
    // when the destination exists, which gives the same refusal, and the old name is then
    // unlinked.
    if (error == EINVAL || error == ENOSYS) {
        // The file system cannot refuse a rename; a hard link can, for files.
        struct stat st { };
        if (::lstat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (::link(from.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                syncFolder(folderOf(to));
                syncFolder(folderOf(from));
                return {};
            }
            error = errno;
        }
    }
    return StoreError::moveFailed(from, to, error);
}

// Best effort: a folder that cannot be opened, or fails to sync, is passed over in silence.
void AtomicFile::syncFolder(const std::filesystem::path& folder)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

namespace {

using FileID = std::pair<dev_t, ino_t>;

// Clears group and other bits on regular files and directories the effective user owns, keeping
// owner and special bits. Example: a 0755 folder becomes 0700 and counts; a 0600 file is left
// alone. lstat means links are never followed inside the walk. An entry in except is skipped with
// all below it, and the walk goes no deeper than 64 levels.
int makePrivateAt(const std::filesystem::path& path, const std::vector<FileID>& except, int depth, bool recursive)
{
    struct stat st { };
    if (depth > 64 || ::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()
        || std::find(except.begin(), except.end(), FileID{st.st_dev, st.st_ino}) != except.end()) {
        return 0;
    }
    int changed = 0;
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & 077) != 0
        && ::chmod(path.c_str(), st.st_mode & 07700) == 0) {
        ++changed;
    }
    if (recursive && S_ISDIR(st.st_mode)) {
        std::error_code ec;
        // An error while listing ends this folder's walk without failing; changes made so far are
        // still counted.
        for (auto it = std::filesystem::directory_iterator(path, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            changed += makePrivateAt(it->path(), except, depth + 1, true);
        }
    }
    return changed;
}

} // namespace

// except is resolved with stat, so a link in the list matches what it points to; a path that does
// not exist is dropped.
int AtomicFile::makePrivate(const std::filesystem::path& path, const std::vector<std::filesystem::path>& except,
                            bool recursive)
{
    std::vector<FileID> skipped;
    for (const auto& path : except) {
        struct stat st { };
        if (::stat(path.c_str(), &st) == 0) {
            skipped.emplace_back(st.st_dev, st.st_ino);
        }
    }
    // The path itself may be a link the user made to where the library
    // lives: that is still the library.
    return makePrivateAt(writeTarget(path), skipped, 0, recursive);
}

std::optional<Date> AtomicFile::modificationDate(const std::filesystem::path& file)
{
    struct stat st { };
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    using namespace std::chrono;
    // Nanoseconds are truncated to microseconds before the conversion: 5 s and 1999 ns become 5 s
    // and 1 µs, added to a default-constructed Date.
    const auto since = seconds(st.st_mtim.tv_sec) + duration_cast<microseconds>(nanoseconds(st.st_mtim.tv_nsec));
    return Date{} + duration_cast<Date::duration>(since);
}

} // namespace typlark::core
