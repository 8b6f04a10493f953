// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/FolderFile.h"

#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/Schema.h"

namespace typlark::sync::FolderFile {

// Takes the modification time in seconds and nanoseconds, the size and the inode, widened to
// fixed-width types so the defaulted == compares them all.
Stamp Stamp::of(const struct stat& info)
{
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<Stamp> stamp(const std::filesystem::path& file)
{
    struct stat info { };
    // lstat stamps a symbolic link itself, not its target. Any failure, a missing entry among
    // them, gives none.
    if (::lstat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Stamp::of(info);
}

std::optional<Read> readGroup(const std::filesystem::path& file)
{
    // Links::refuse with maxSize makes a link, a non-regular file or an oversized file read as
    // none.
    auto contents = core::AtomicFile::readRegular(file, maxSize, core::AtomicFile::Links::refuse);
    if (!contents) {
        return std::nullopt;
    }
    auto document = core::Schema::decode<core::SnippetGroup>(contents->bytes, core::Schema::FileKind::group, file);
    if (!document) {
        return std::nullopt;
    }
    // The stamp comes from the stat readRegular returned with the bytes. It therefore describes
    // the file that was read, not whatever the path names later.
    return Read{std::move(document).value().payload, Stamp::of(contents->info)};
}

} // namespace typlark::sync::FolderFile
