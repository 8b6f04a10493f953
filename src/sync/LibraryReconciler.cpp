// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/LibraryReconciler.h"

#include <unordered_map>

#include "sync/ConflictFile.h"
#include "sync/GroupMerge.h"

namespace typlark::sync {

using core::SnippetGroup;
using core::Uuid;

// The shadow store is built from shadowDirectory here, so it reads its folder once, at
// construction; store, samples and clock are held by reference and must outlive the reconciler.
LibraryReconciler::LibraryReconciler(core::SnippetStore& store, std::filesystem::path shadowDirectory,
                                     std::filesystem::path conflictsDirectory, const core::SampleLibrary& samples,
                                     const core::Clock& clock)
    : m_store(store)
    , m_shadows(std::move(shadowDirectory))
    , m_conflictsDirectory(std::move(conflictsDirectory))
    , m_samples(samples)
    , m_clock(clock)
{
}

LibraryReconciler::Outcome LibraryReconciler::absorb(const SnippetGroup& remote)
{
    const auto local = m_store.group(remote.id);
    const SnippetGroup* shadow = m_shadows.group(remote.id);
    // With the group in the library, four cases are tried in order: L equals R; R equals S, so
    // only this side may have moved; both moved or no shadow exists; only R moved.
    if (local) {
        // Already agreed: saving R as the shadow means a stale or missing shadow no longer makes
        // needsUpload report this group.
        if (syncEquals(*local, remote)) {
            m_shadows.save(remote);
            return Outcome::unchanged;
        }
        // The other side still holds the last agreed version, so nothing comes in; if L moved
        // since S, the engine must send L.
        if (shadow && syncEquals(*shadow, remote)) {
            const bool changedHere = !syncEquals(*local, *shadow);
            m_shadows.save(remote);
            return changedHere ? Outcome::localNewer : Outcome::unchanged;
        }
        // Both sides changed since S, or there is no shadow to tell which side did: three-way
        // merge, with no base when the shadow is missing.
        if (!shadow || !syncEquals(*local, *shadow)) {
            std::optional<SnippetGroup> base;
            if (shadow) {
                base = *shadow;
            }
            auto result = GroupMerge::merge(base, *local, remote);
            // If the merge equals R, the other side already has it; otherwise the merged group
            // differs from the shadow R saved below, so needsUpload stays true until confirmed()
            // stores it.
            const bool alike = syncEquals(remote, result.merged);
            // Passing the old local lets replace report only scripts that are new or changed
            // against it.
            replace(result.merged, &*local);
            if (result.setAside) {
                keep(*result.setAside);
            }
            m_shadows.save(remote);
            return alike ? Outcome::applied : Outcome::mergedNeedsUpload;
        }
        // Reached only when L equals S and R differs: take R, but with the larger use counts and
        // later last uses from L, which sync never counts as a change.
        replace(keepingCounters(*local, remote), &*local);
        m_shadows.save(remote);
        return Outcome::applied;
    }
    // Removed here and not yet confirmed: if R equals S, the other side made no change since, so
    // the removal stands and R is not added again.
    if (m_shadows.isTombstoned(remote.id) || m_store.isPendingRemoval(remote.id)) {
        if (shadow && syncEquals(remote, *shadow)) {
            m_shadows.save(remote);
            return Outcome::unchanged;
        }
        // Changed on the other side after the removal here: it comes back.
        m_shadows.clearTombstone(remote.id);
    }
    // With no earlier version, every snippet that has a script counts as arrived.
    replace(remote, nullptr);
    m_shadows.save(remote);
    return Outcome::applied;
}

LibraryReconciler::DeletionOutcome LibraryReconciler::remoteDeleted(const Uuid& id)
{
    // The shadow is copied because remove() below erases the cache entry the returned pointer
    // points at.
    std::optional<SnippetGroup> shadow;
    if (const auto* found = m_shadows.group(id)) {
        shadow = *found;
    }
    m_shadows.remove(id);
    m_shadows.clearTombstone(id);
    const auto local = m_store.group(id);
    if (!local) {
        return DeletionOutcome::absent;
    }
    // Changes made here since the last agreement outweigh the remote deletion; with the shadow
    // gone, needsUpload now reports the group.
    if (!shadow || !syncEquals(*local, *shadow)) {
        return DeletionOutcome::keptNeedsUpload;
    }
    m_store.removeGroup(id);
    return DeletionOutcome::removed;
}

LibraryReconciler::GroupIDs LibraryReconciler::localRemoved(const GroupIDs& ids)
{
    GroupIDs out;
    for (const auto& id : ids) {
        // Groups without a shadow get no tombstone and are not returned.
        if (m_shadows.group(id)) {
            m_shadows.tombstone(id);
            out.push_back(id);
        }
    }
    return out;
}

LibraryReconciler::GroupIDs LibraryReconciler::reclaim(const GroupIDs& ids)
{
    GroupIDs out;
    for (const auto& id : ids) {
        if (m_shadows.isTombstoned(id) && m_store.group(id)) {
            out.push_back(id);
        }
    }
    // With no shadow left, needsUpload is true, so the group goes out whole, as if new.
    for (const auto& id : out) {
        m_shadows.clearTombstone(id);
        m_shadows.remove(id);
    }
    return out;
}

bool LibraryReconciler::needsUpload(const SnippetGroup& local) const
{
    const SnippetGroup* shadow = m_shadows.group(local.id);
    // No shadow means never agreed, so the group is sent.
    return !shadow || !syncEquals(local, *shadow);
}

bool LibraryReconciler::needsUpload(const Uuid& id) const
{
    const auto local = m_store.group(id);
    return local && needsUpload(*local);
}

std::vector<SnippetGroup> LibraryReconciler::pendingUploads() const
{
    std::vector<SnippetGroup> out;
    for (const auto& group : m_store.groups()) {
        if (needsUpload(group)) {
            out.push_back(group);
        }
    }
    return out;
}

LibraryReconciler::GroupIDs LibraryReconciler::dropUntouchedStarters(bool remoteHasGroups)
{
    // A first exchange with an empty side keeps the starters.
    if (!remoteHasGroups) {
        return {};
    }
    GroupIDs out;
    for (const auto& group : m_store.groups()) {
        // A group with a shadow has been synced and stays even if it still matches a starter.
        if (!m_shadows.group(group.id) && m_samples.isUntouchedStarter(group)) {
            out.push_back(group.id);
        }
    }
    // Removal waits until the scan ends, so the store's groups are not changed while being walked.
    for (const auto& id : out) {
        m_store.removeGroup(id);
    }
    return out;
}

void LibraryReconciler::deletionConfirmed(const Uuid& id)
{
    // With neither shadow nor tombstone left, a later absorb of this id is treated as a new group.
    m_shadows.remove(id);
    m_shadows.clearTombstone(id);
}

SnippetGroup LibraryReconciler::keepingCounters(const SnippetGroup& of, SnippetGroup in)
{
    std::unordered_map<Uuid, const core::Snippet*> counters;
    for (const auto& snippet : of.snippets) {
        counters.insert_or_assign(snippet.id, &snippet); // the later occurrence counts
    }
    // Snippets of `in` absent from `of` keep their own counters; example: `in` holds A and B and
    // `of` holds A only, so only A takes the larger count and the later last use.
    for (auto& snippet : in.snippets) {
        if (const auto it = counters.find(snippet.id); it != counters.end()) {
            snippet = mergingStats(snippet, *it->second);
        }
    }
    return in;
}

std::vector<std::filesystem::path> LibraryReconciler::conflictFiles() const
{
    return ConflictFile::list(m_conflictsDirectory);
}

void LibraryReconciler::replace(SnippetGroup group, const SnippetGroup* before)
{
    std::vector<core::Snippet> arrived;
    // The comparison is skipped when nothing listens.
    if (onScriptsArrived) {
        std::unordered_map<Uuid, const core::Snippet*> previous;
        if (before) {
            for (const auto& snippet : before->snippets) {
                // emplace keeps the first snippet for a duplicate id.
                previous.emplace(snippet.id, &snippet);
            }
        }
        for (const auto& snippet : group.snippets) {
            if (!snippet.script()) {
                continue;
            }
            const auto it = previous.find(snippet.id);
            // Example: before holds X with script a; group holds X with script b and a new Y with
            // script c, so both X and Y arrive.
            if (it == previous.end() || it->second->script() != snippet.script()) {
                arrived.push_back(snippet);
            }
        }
    }
    m_store.replaceFromSync(std::move(group));
    // The callback runs only after the store holds the group.
    if (!arrived.empty()) {
        onScriptsArrived(arrived);
    }
}

void LibraryReconciler::keep(const SnippetGroup& setAside)
{
    // The file is stamped with the clock's time; onConflict hears of it only when the write
    // returned a path.
    const auto written = ConflictFile::write(setAside, m_conflictsDirectory, m_clock.now());
    if (written && onConflict) {
        onConflict(*written);
    }
}

} // namespace typlark::sync
