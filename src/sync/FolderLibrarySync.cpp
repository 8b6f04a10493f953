// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/FolderLibrarySync.h"

#include <cstdint>
#include <iterator>
#include <unordered_set>

#include "sync/GroupMerge.h"

namespace typlark::sync {

namespace fs = std::filesystem;
using core::SnippetGroup;
using core::Uuid;
using Outcome = LibraryReconciler::Outcome;

// Turns a folder path into a short name. The path is normalized and trailing slashes are trimmed,
// so "/a/b/" and "/a/b" match and "/" stays. Each byte is xored into a 64-bit hash, which is then
// multiplied with wraparound. The result is written as lowercase hex without leading zeros, at
// most 16 digits.
std::string FolderLibrarySync::key(const fs::path& folder)
{
    std::string path = folder.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : path) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    char text[16];
    std::size_t length = 0;
    do {
        text[length++] = digits[hash & 0xF];
        hash >>= 4;
    } while (hash != 0);
    return std::string(std::make_reverse_iterator(text + length), std::make_reverse_iterator(text));
}

std::shared_ptr<FolderLibrarySync> FolderLibrarySync::make(core::SnippetStore& store, fs::path folder,
                                                           const fs::path& stateDirectory, fs::path conflictsDirectory,
                                                           bool watches, SyncContext context,
                                                           FolderSyncEngine::Options engineOptions)
{
    // Returns a shared_ptr because start and the passes call shared_from_this, which needs an
    // owning shared_ptr to exist.
    return std::shared_ptr<FolderLibrarySync>(new FolderLibrarySync(store, std::move(folder), stateDirectory,
                                                                    std::move(conflictsDirectory), watches,
                                                                    std::move(context), std::move(engineOptions)));
}

// The reconciler keeps its state in "folder-<key>" under stateDirectory, so each synced folder has
// its own state.
FolderLibrarySync::FolderLibrarySync(core::SnippetStore& store, fs::path folder, const fs::path& stateDirectory,
                                     fs::path conflictsDirectory, bool watches, SyncContext context,
                                     FolderSyncEngine::Options engineOptions)
    : m_store(store)
    , m_context(std::move(context))
    , m_reconciler(store, stateDirectory / ("folder-" + key(folder)), std::move(conflictsDirectory), *m_context.samples,
                   *m_context.clock)
{
    // The watches argument overrides whatever engineOptions carried.
    engineOptions.watches = watches;
    m_engine = FolderSyncEngine::make(std::move(folder), m_context.main, *m_context.clock, *m_context.workers,
                                      std::move(engineOptions));
}

void FolderLibrarySync::start(std::function<void(SyncResult)> done)
{
    auto self = shared_from_this();
    // The steps run in this order: the engine starts, the handlers are installed, the snapshot is
    // absorbed, untouched starters are dropped on a first sync, deletions are sent, every group is
    // pushed, and then done runs.
    m_engine->start([self, done = std::move(done)](SyncResult started) mutable {
        // A failed start goes to done as it is. No handlers are installed and m_running stays
        // false.
        if (!started) {
            done(started);
            return;
        }
        // The handlers hold only a weak reference, so the engine's stored callbacks do not keep
        // this object alive. When the object is gone, finished still runs.
        std::weak_ptr<FolderLibrarySync> weak = self;
        self->m_engine->handlers(
            [weak](std::vector<SnippetGroup> changed, std::vector<Uuid> removed, std::function<void()> finished) {
                if (const auto owner = weak.lock()) {
                    owner->remote(std::move(changed), std::move(removed), std::move(finished));
                } else {
                    finished();
                }
            },
            [weak](const std::string& line) {
                if (const auto owner = weak.lock()) {
                    owner->say(line);
                }
            });
        // m_running is set before the snapshot so the remote() call below does not return early.
        self->m_running = true;
        self->report(SyncActivity::working());
        self->m_engine->snapshot([self, done = std::move(done)](FolderSyncEngine::Snapshot snapshot) mutable {
            // Empty shadows mean this library has never synced with the folder.
            const bool first = self->m_reconciler.shadows().isEmpty();
            const bool remoteHasGroups = !snapshot.groups.empty();
            std::unordered_set<Uuid> present;
            for (const auto& group : snapshot.groups) {
                present.insert(group.id);
            }
            // A group that is both present and listed as removed counts as present.
            std::erase_if(snapshot.removed, [&](const Uuid& id) { return present.contains(id); });
            self->remote(std::move(snapshot.groups), std::move(snapshot.removed),
                         [self, first, remoteHasGroups, done = std::move(done)]() mutable {
                             // Only on a first sync are untouched starter groups dropped, given
                             // whether the folder already has groups. changed() runs only when
                             // some were dropped.
                             if (first && !self->m_reconciler.dropUntouchedStarters(remoteHasGroups).empty()) {
                                 self->changed();
                             }
                             self->sendDeletions([self, done = std::move(done)]() mutable {
                                 // nullopt asks for every group in the store; after that, done
                                 // gets a success.
                                 self->pushPending(std::nullopt, [done = std::move(done)] { done(SyncResult()); });
                             });
                         });
        });
    });
}

void FolderLibrarySync::stop(std::function<void()> done)
{
    // m_running is cleared first, so remote changes that arrive later are skipped.
    m_running = false;
    m_engine->stop(std::move(done));
}

void FolderLibrarySync::remote(std::vector<SnippetGroup> groups, std::vector<Uuid> removed, std::function<void()> done)
{
    // While sync is not running, remote changes are ignored, but done still runs.
    if (!m_running) {
        done();
        return;
    }
    bool libraryChanged = false;
    GroupIDs toSend;
    // Deletions are applied before changed groups. Each outcome may change the library, require
    // this side's version to be written back, or both.
    for (const auto& id : removed) {
        const auto outcome = m_reconciler.remoteDeleted(id);
        libraryChanged |= LibraryReconciler::changedLibrary(outcome);
        if (LibraryReconciler::mustSend(outcome)) {
            toSend.push_back(id);
        }
    }
    for (const auto& group : groups) {
        const auto outcome = m_reconciler.absorb(group);
        libraryChanged |= LibraryReconciler::changedLibrary(outcome);
        if (LibraryReconciler::mustSend(outcome)) {
            toSend.push_back(group.id);
        }
    }
    if (libraryChanged) {
        changed();
    }
    // When something must be written back, the push pass reports the status and calls done;
    // otherwise it is reported as synced here.
    if (!toSend.empty()) {
        pushPending(std::move(toSend), std::move(done));
        return;
    }
    report(SyncActivity::synced(now()));
    done();
}

// One removal marker at a time, every tombstone once.
struct FolderLibrarySync::DeletionPass {
    std::shared_ptr<FolderLibrarySync> owner;
    std::vector<Uuid> ids;
    std::size_t next = 0;
    std::function<void()> done;

    // Each removal starts only in the previous one's callback. A failure is reported and the pass
    // goes on, and deletionConfirmed is called only for removals that succeeded.
    static void step(std::shared_ptr<DeletionPass> pass)
    {
        if (pass->next >= pass->ids.size()) {
            pass->done();
            return;
        }
        const Uuid id = pass->ids[pass->next++];
        pass->owner->m_engine->remove(id, [pass, id](SyncResult result) {
            if (result) {
                pass->owner->m_reconciler.deletionConfirmed(id);
            } else {
                pass->owner->report(
                    SyncActivity::failed("Could not mark a deleted group in the folder: " + result.error().message()));
            }
            step(pass);
        });
    }
};

void FolderLibrarySync::sendDeletions(std::function<void()> done)
{
    auto pass = std::make_shared<DeletionPass>();
    pass->owner = shared_from_this();
    // The tombstones are taken once, when the pass starts; any added later wait for the next pass.
    pass->ids = m_reconciler.shadows().tombstoned();
    pass->done = std::move(done);
    DeletionPass::step(pass);
}

// A group with no shadow has never been synced, so it counts as differing.
bool FolderLibrarySync::differsFromShadow(const SnippetGroup& group) const
{
    const SnippetGroup* shadow = m_reconciler.shadows().group(group.id);
    return !shadow || !syncEquals(group, *shadow);
}

// Writes the candidates that differ from their shadow, one at a time,
// absorbing first what another machine wrote meanwhile. It checks no running
// flag: a pass under way when sync stops runs to its end.
struct FolderLibrarySync::PushPass {
    std::shared_ptr<FolderLibrarySync> owner;
    std::vector<Uuid> candidates;
    std::size_t next = 0;
    std::string failure;
    std::function<void()> done;

    static void step(std::shared_ptr<PushPass> pass)
    {
        FolderLibrarySync& sync = *pass->owner;
        // Missing or unchanged groups are skipped without any asynchronous call. After starting
        // one current() request the loop returns, and the callback resumes it.
        while (pass->next < pass->candidates.size()) {
            const Uuid id = pass->candidates[pass->next++];
            const auto group = sync.m_store.group(id);
            if (!group || !sync.differsFromShadow(*group)) {
                continue;
            }
            sync.m_engine->current(id, [pass, id](std::optional<SnippetGroup> folder) {
                FolderLibrarySync& sync = *pass->owner;
                // A folder version that differs from the shadow was written by another machine, so
                // it is absorbed first. If the outcome is unchanged or applied, nothing is
                // written; any other outcome falls through and writes the result.
                if (folder) {
                    const SnippetGroup* shadow = sync.m_reconciler.shadows().group(id);
                    if (!shadow || !syncEquals(*folder, *shadow)) {
                        const Outcome outcome = sync.m_reconciler.absorb(*folder);
                        sync.changed();
                        if (outcome == Outcome::unchanged || outcome == Outcome::applied) {
                            step(pass);
                            return;
                        }
                    }
                }
                // The group is read again after absorbing so that the push writes the merged
                // version. A group removed meanwhile is skipped.
                auto latest = sync.m_store.group(id);
                if (!latest) {
                    step(pass);
                    return;
                }
                // written is a copy, so confirmed() records exactly what was written.
                sync.m_engine->push(*latest, [pass, written = *latest](SyncResult result) {
                    if (result) {
                        pass->owner->m_reconciler.confirmed(written);
                    } else {
                        // Only the last failure is kept, and the pass goes on to the next
                        // candidate.
                        pass->failure = "Could not write to the sync folder: " + result.error().message();
                    }
                    step(pass);
                });
            });
            return;
        }
        if (pass->failure.empty()) {
            sync.report(SyncActivity::synced(sync.now()));
        } else {
            sync.report(SyncActivity::failed(pass->failure));
        }
        pass->done();
    }
};

void FolderLibrarySync::pushPending(std::optional<GroupIDs> ids, std::function<void()> done)
{
    auto pass = std::make_shared<PushPass>();
    pass->owner = shared_from_this();
    // nullopt means every group in the store.
    if (ids) {
        pass->candidates = std::move(*ids);
    } else {
        for (const auto& group : m_store.groups()) {
            pass->candidates.push_back(group.id);
        }
    }
    pass->done = std::move(done);
    PushPass::step(pass);
}

void FolderLibrarySync::localSaved(const GroupIDs& ids)
{
    if (!m_running) {
        return;
    }
    (void)m_reconciler.reclaim(ids);
    bool any = false;
    for (const auto& id : ids) {
        if (const auto group = m_store.group(id); group && differsFromShadow(*group)) {
            any = true;
            break;
        }
    }
    if (any) {
        // The push is posted to the main context rather than run inside the caller.
        m_context.main->post([self = shared_from_this(), ids] { self->pushPending(ids, [] {}); });
    }
}

void FolderLibrarySync::localRemoved(const GroupIDs& ids)
{
    if (!m_running) {
        return;
    }
    // Deletions are sent only when the reconciler returns some ids.
    if (!m_reconciler.localRemoved(ids).empty()) {
        m_context.main->post([self = shared_from_this()] { self->sendDeletions([] {}); });
    }
}

void FolderLibrarySync::syncNow(std::function<void()> done)
{
    if (!m_running) {
        done();
        return;
    }
    auto self = shared_from_this();
    // First deletions are sent, then the folder is read again, then every group is pushed; done
    // runs at the end.
    sendDeletions([self, done = std::move(done)]() mutable {
        self->m_engine->readRemoteForTesting(
            [self, done = std::move(done)]() mutable { self->pushPending(std::nullopt, std::move(done)); });
    });
}

} // namespace typlark::sync
