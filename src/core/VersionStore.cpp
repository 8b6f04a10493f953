// SPDX-License-Identifier: GPL-3.0-or-later
#include "VersionStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "AtomicFile.h"
#include "Document.h"
#include "Schema.h"

namespace typlark::core {

namespace {

// The version's date is the instant it records, also when the caller's
// clock is not the system's (tests) or the write lands a moment later.
void setModificationDate(const std::filesystem::path& file, Date date)
{
    const auto since = date.time_since_epoch();
    const auto secs = std::chrono::floor<std::chrono::seconds>(since);
    const timespec times[2] = {
        {secs.count(), static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count())},
        {secs.count(), static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count())},
    };
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

} // namespace

std::filesystem::path VersionStore::folderFor(const Uuid& snippetID) const
{
    return m_layout.versionsDirectory() / snippetID.toString();
}

std::string VersionStore::fileName(Date at)
{
    std::string text = iso8601Millis(at);
    if (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), ':', '-');
    return text + ".json";
}

Result<bool, StoreError> VersionStore::record(const Snippet& previous, Date at) const
{
    const auto existing = versionsFor(previous.id);
    if (!existing.empty() && existing.front().savedAt > at) {
        // Recorded while the clock was ahead. Folding into it would drop
        // every edit until the clock caught up (weeks, perhaps); it counts
        // as recorded now instead, and this state is kept as well.
        for (const auto& version : existing) {
            if (version.savedAt > at) {
                setModificationDate(version.file, at);
            }
        }
        return write(previous, at);
    }
    if (!existing.empty() && at - existing.front().savedAt < coalesceWindow) {
        return false;
    }
    return write(previous, at);
}

Result<bool, StoreError> VersionStore::recordRemoved(const Snippet& previous, Date at) const
{
    return write(previous, at);
}

Result<bool, StoreError> VersionStore::write(const Snippet& previous, Date at) const
{
    const auto folder = folderFor(previous.id);
    // Two states recorded within one millisecond (an edit, then a removal)
    // must not overwrite each other: take the next free name.
    auto named = at;
    auto file = folder / fileName(named);
    std::error_code ec;
    while (std::filesystem::exists(file, ec)) {
        named += std::chrono::milliseconds(1);
        file = folder / fileName(named);
    }
    const Document<Snippet> document(Schema::current, previous);
    if (auto written = AtomicFile::write(document.encode(), file); !written) {
        return written.error();
    }
    setModificationDate(file, at);
    return true;
}

std::vector<VersionStore::Version> VersionStore::versionsFor(const Uuid& snippetID) const
{
    std::vector<Version> versions;
    std::error_code ec;
    std::filesystem::directory_iterator it(folderFor(snippetID), ec);
    if (ec) {
        return versions;
    }
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        const auto& path = it->path();
        // ".json" exactly: leaves out the hidden ".tmp" files of interrupted writes.
        if (path.extension() != ".json") {
            continue;
        }
        versions.push_back({path, AtomicFile::modificationDate(path).value_or(distantPast())});
    }
    // Newest first; equal dates by name, later names first, so the order
    // does not depend on the file system's listing.
    std::sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
        if (a.savedAt != b.savedAt) {
            return a.savedAt > b.savedAt;
        }
        return a.file.filename() > b.file.filename();
    });
    return versions;
}

Result<Snippet, StoreError> VersionStore::load(const Version& version) const
{
    auto document = Schema::read<Snippet>(version.file, Schema::FileKind::group);
    if (!document) {
        return document.error();
    }
    return std::move(document).value().payload;
}

int VersionStore::sweep(Date now) const
{
    int count = 0;
    std::error_code ec;
    std::filesystem::directory_iterator top(m_layout.versionsDirectory(), ec);
    if (ec) {
        return 0;
    }
    std::vector<std::filesystem::path> folders;
    for (const auto end = std::filesystem::directory_iterator(); top != end; top.increment(ec)) {
        if (ec) {
            break;
        }
        folders.push_back(top->path());
    }
    for (const auto& folder : folders) {
        std::error_code listError;
        if (!std::filesystem::is_directory(folder, listError)) {
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (auto it = std::filesystem::directory_iterator(folder, listError);
             !listError && it != std::filesystem::directory_iterator(); it.increment(listError)) {
            files.push_back(it->path());
        }
        if (listError) {
            continue;
        }
        for (const auto& file : files) {
            const Date savedAt = AtomicFile::modificationDate(file).value_or(now);
            if (savedAt > now) {
                // Dated in the future by a clock that was ahead: it ages
                // from now, not from a date that may be years away.
                setModificationDate(file, now);
                continue;
            }
            if (now - savedAt > retention) {
                std::error_code removeError;
                if (std::filesystem::remove(file, removeError) && !removeError) {
                    ++count;
                }
            }
        }
        std::error_code emptyError;
        if (std::filesystem::is_empty(folder, emptyError) && !emptyError) {
            std::filesystem::remove(folder, emptyError);
        }
    }
    return count;
}

} // namespace typlark::core
