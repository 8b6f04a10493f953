// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/ShadowStore.h"

#include <cctype>

#include <fcntl.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/Schema.h"

namespace typlark::sync {

namespace fs = std::filesystem;

ShadowStore::ShadowStore(fs::path directory)
    : m_directory(std::move(directory))
{
    // Reading happens once, here; later changes go to memory first and then to disk.
    load();
}

void ShadowStore::load()
{
    std::error_code ec;
    std::vector<fs::path> files;
    // A folder that cannot be listed, including one not yet made, yields no shadows; an error
    // mid-walk ends the walk with what was listed so far.
    for (auto it = fs::directory_iterator(shadowsFolder(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        files.push_back(it->path());
    }
    for (const auto& file : files) {
        // Only .json files are read; one that fails to read as a group envelope is skipped.
        if (file.extension() != ".json") {
            continue;
        }
        auto document = core::Schema::read<core::SnippetGroup>(file, core::Schema::FileKind::group);
        if (document) {
            auto group = std::move(document).value().payload;
            // The id inside the file, not its name, keys the cache; two files with one id leave
            // whichever was read last.
            const auto id = group.id;
            m_cache.insert_or_assign(id, std::move(group));
        }
    }
    for (auto it = fs::directory_iterator(deletedFolder(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        // A tombstone is a name only: any file whose name parses as an id counts, whatever it
        // holds.
        if (const auto id = core::Uuid::fromString(it->path().filename().string())) {
            m_tombstones.insert(*id);
        }
    }
}

const core::SnippetGroup* ShadowStore::group(const core::Uuid& id) const
{
    const auto it = m_cache.find(id);
    return it == m_cache.end() ? nullptr : &it->second;
}

void ShadowStore::save(const core::SnippetGroup& group)
{
    // Memory changes first; the result of the disk write is ignored.
    m_cache.insert_or_assign(group.id, group);
    const std::string bytes = core::Document<core::SnippetGroup>(core::Schema::current, group).encode();
    (void)core::AtomicFile::write(bytes, shadowsFolder() / (group.id.toString() + ".json"));
}

void ShadowStore::remove(const core::Uuid& id)
{
    m_cache.erase(id);
    std::error_code ec;
    // A missing file is no error.
    fs::remove(shadowsFolder() / (id.toString() + ".json"), ec);
}

void ShadowStore::tombstone(const core::Uuid& id)
{
    // The id is marked in memory even when the folder or file cannot be made.
    m_tombstones.insert(id);
    if (!core::AtomicFile::createFolder(deletedFolder())) {
        return;
    }
    const auto file = deletedFolder() / id.toString();
    // O_TRUNC leaves an existing tombstone empty; O_NOFOLLOW refuses a symbolic link in its place.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        ::close(fd);
    }
}

void ShadowStore::clearTombstone(const core::Uuid& id)
{
    m_tombstones.erase(id);
    std::error_code ec;
    fs::remove(deletedFolder() / id.toString(), ec);
    // Tombstones written elsewhere may spell the id in lower case.
    std::string lower = id.toString();
    for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    fs::remove(deletedFolder() / lower, ec);
}

std::vector<core::Uuid> ShadowStore::tombstoned() const
{
    // The order follows the unordered set and is unspecified.
    return {m_tombstones.begin(), m_tombstones.end()};
}

std::vector<core::Uuid> ShadowStore::ids() const
{
    std::vector<core::Uuid> out;
    out.reserve(m_cache.size());
    for (const auto& [id, group] : m_cache) {
        out.push_back(id);
    }
    return out;
}

void ShadowStore::removeAll()
{
    m_cache.clear();
    m_tombstones.clear();
    std::error_code ec;
    // Errors are ignored; the cleared memory is the state from now on.
    fs::remove_all(shadowsFolder(), ec);
    fs::remove_all(deletedFolder(), ec);
}

} // namespace typlark::sync
