// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/SnippetGroup.h"
#include "core/Uuid.h"

namespace typlark::sync {

// Per synced group, the version both sides last agreed on (the shadow), and
// the groups removed here whose removal the other side has not confirmed
// (tombstones). Read from its folder once, when made; afterwards memory is
// the truth and the disk follows each change:
//   shadows/<UUID>.json   the group's envelope
//   deleted/<UUID>        an empty tombstone file
// File failures are swallowed: a failed write leaves memory ahead of the
// disk until the next write of that group. Main thread only.
class ShadowStore {
public:
    explicit ShadowStore(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return m_directory; }

    const core::SnippetGroup* group(const core::Uuid& id) const;
    void save(const core::SnippetGroup& group);
    void remove(const core::Uuid& id);

    void tombstone(const core::Uuid& id);
    void clearTombstone(const core::Uuid& id);
    bool isTombstoned(const core::Uuid& id) const { return m_tombstones.contains(id); }
    std::vector<core::Uuid> tombstoned() const;

    std::vector<core::Uuid> ids() const;
    bool isEmpty() const { return m_cache.empty() && m_tombstones.empty(); }
    // Forgets everything; the state folder itself stays.
    void removeAll();

private:
    void load();
    std::filesystem::path shadowsFolder() const { return m_directory / "shadows"; }
    std::filesystem::path deletedFolder() const { return m_directory / "deleted"; }

    std::filesystem::path m_directory;
    std::unordered_map<core::Uuid, core::SnippetGroup> m_cache;
    std::unordered_set<core::Uuid> m_tombstones;
};

} // namespace typlark::sync
