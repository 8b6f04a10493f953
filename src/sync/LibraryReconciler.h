// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "core/Clock.h"
#include "core/SampleLibrary.h"
#include "core/SnippetGroup.h"
#include "core/SnippetStore.h"
#include "core/Uuid.h"
#include "sync/ShadowStore.h"

namespace typlark::sync {

// Where what the other side sends becomes a change of the library, and what
// must be sent back is decided: three versions of a group are compared, the
// library's (L), the other side's (R) and the shadow (S, the last agreed).
// The shadow afterwards is always R as received; a merge that differs from R
// stays pending until the engine confirms it. Main thread only; no member
// fails (file failures are swallowed as in ShadowStore).
class LibraryReconciler {
public:
    enum class Outcome {
        unchanged,
        applied, // the library took the other side's version
        mergedNeedsUpload, // the library holds a merge the other side lacks
        localNewer, // the other side holds the last agreed version; send ours
    };
    enum class DeletionOutcome {
        removed,
        keptNeedsUpload, // changed here since the last agreement: send it again
        absent,
    };
    // What an outcome asks of the engine: the library changed (triggers may
    // have moved), or the group must be sent to the other side.
    static constexpr bool changedLibrary(Outcome o) { return o == Outcome::applied || o == Outcome::mergedNeedsUpload; }
    static constexpr bool mustSend(Outcome o) { return o == Outcome::mergedNeedsUpload || o == Outcome::localNewer; }
    static constexpr bool changedLibrary(DeletionOutcome o) { return o == DeletionOutcome::removed; }
    static constexpr bool mustSend(DeletionOutcome o) { return o == DeletionOutcome::keptNeedsUpload; }
    using GroupIDs = std::vector<core::Uuid>;

    LibraryReconciler(core::SnippetStore& store, std::filesystem::path shadowDirectory,
                      std::filesystem::path conflictsDirectory, const core::SampleLibrary& samples,
                      const core::Clock& clock);

    core::SnippetStore& store() { return m_store; }
    ShadowStore& shadows() { return m_shadows; }
    const ShadowStore& shadows() const { return m_shadows; }
    const std::filesystem::path& conflictsDirectory() const { return m_conflictsDirectory; }

    // A conflict file was written.
    std::function<void(const std::filesystem::path&)> onConflict;
    // Snippets whose script arrived or changed through sync, as they now
    // stand in the library (the application holds them until seen here).
    std::function<void(const std::vector<core::Snippet>&)> onScriptsArrived;

    Outcome absorb(const core::SnippetGroup& remote);
    DeletionOutcome remoteDeleted(const core::Uuid& id);
    // Tombstones the removed groups that have a shadow; returns them.
    GroupIDs localRemoved(const GroupIDs& ids);
    // Groups saved again after their removal here: tombstone and shadow go,
    // so they are sent whole. Returns them.
    GroupIDs reclaim(const GroupIDs& ids);
    bool needsUpload(const core::Uuid& id) const;
    std::vector<core::SnippetGroup> pendingUploads() const;
    // On the first exchange with a side that holds groups: removes the
    // sample groups the user never changed and never synced.
    GroupIDs dropUntouchedStarters(bool remoteHasGroups);
    void confirmed(const core::SnippetGroup& group) { m_shadows.save(group); }
    void deletionConfirmed(const core::Uuid& id);
    void reset() { m_shadows.removeAll(); }

    // The second group with the use counters of the first.
    static core::SnippetGroup keepingCounters(const core::SnippetGroup& of, core::SnippetGroup in);

    std::vector<std::filesystem::path> conflictFiles() const;

private:
    bool needsUpload(const core::SnippetGroup& local) const;
    void replace(core::SnippetGroup group, const core::SnippetGroup* before);
    void keep(const core::SnippetGroup& setAside);

    core::SnippetStore& m_store;
    ShadowStore m_shadows;
    std::filesystem::path m_conflictsDirectory;
    const core::SampleLibrary& m_samples;
    const core::Clock& m_clock;
};

} // namespace typlark::sync
