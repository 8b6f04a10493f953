// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/FolderSyncEngine.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/Schema.h"
#include "sync/FolderNames.h"

namespace typlark::sync {

namespace fs = std::filesystem;
using Entry = FolderNames::Entry;

// The constructor is private, so every engine is owned by a shared_ptr from here; each operation
// depends on that because it captures shared_from_this().
std::shared_ptr<FolderSyncEngine> FolderSyncEngine::make(fs::path folder, std::shared_ptr<MainThread> main,
                                                         const core::Clock& clock, SyncWorkers& workers,
                                                         Options options)
{
    return std::shared_ptr<FolderSyncEngine>(
        new FolderSyncEngine(std::move(folder), std::move(main), clock, workers, std::move(options)));
}

FolderSyncEngine::FolderSyncEngine(fs::path folder, std::shared_ptr<MainThread> main, const core::Clock& clock,
                                   SyncWorkers& workers, Options options)
    : m_folder(std::move(folder))
    , m_main(std::move(main))
    , m_clock(clock)
    , m_options(std::move(options))
    , m_queue(workers.threads(), m_options.queue)
{
    workers.adopt(m_queue);
}

FolderSyncEngine::~FolderSyncEngine()
{
    // stop() has normally reset the watcher already on the queue; this covers an engine released
    // without stop.
    if (m_watcher) {
        m_watcher->stop();
    }
}

void FolderSyncEngine::handlers(RemoteChange remoteChange, Notice notice)
{
    // The handlers are replaced on the queue, so scan and readRemote read them on that same queue
    // without a lock. A read queued before this call sees no handler and reports nothing.
    m_queue.enqueue(
        [self = shared_from_this(), remoteChange = std::move(remoteChange), notice = std::move(notice)]() mutable {
            self->m_remoteChange = std::move(remoteChange);
            self->m_notice = std::move(notice);
        });
}

void FolderSyncEngine::start(Done done)
{
    m_queue.enqueue([self = shared_from_this(), done = std::move(done)]() mutable {
        // The folder is the user's to share (with other people, perhaps):
        // what is written there follows the umask.
        auto made = core::AtomicFile::createFolder(self->groupsFolder(), core::AtomicFile::Access::shared);
        // When "groups" can't be created, no watcher is started and the error goes to done on the
        // main thread.
        if (!made) {
            self->toMain([done = std::move(done), error = SyncError::from(made.error())] { done(error); });
            return;
        }
        // m_stopped is set by stop() before its teardown is queued, so a start still waiting in
        // the queue builds no watcher that nothing would later stop.
        if (self->m_options.watches && !self->m_stopped) {
            self->m_watcher = std::make_unique<DirectoryWatcher>(self->m_folder, self->m_options.watcher);
            // The watcher's thread never holds the engine: were it the last
            // owner there, the engine would go on the thread its own watcher
            // runs, which could not be joined. The engine is taken on the
            // queue.
            std::weak_ptr<FolderSyncEngine> weak = self;
            self->m_watcher->start([weak, post = self->m_queue.poster()] {
                post([weak] {
                    // The lock fails once the engine is gone, and a stopped engine ignores the
                    // watcher, so a late folder event does nothing.
                    if (const auto engine = weak.lock(); engine && !engine->m_stopped) {
                        engine->readRemote(nullptr);
                    }
                });
            });
        }
        // Success only means "groups" exists; nothing has been read yet.
        self->toMain([done = std::move(done)] { done(SyncResult()); });
    });
}

void FolderSyncEngine::stop(std::function<void()> done)
{
    // This is set at once on the caller's thread and is atomic, so jobs already queued see it
    // before the teardown below runs.
    m_stopped = true;
    m_queue.enqueue([self = shared_from_this(), done = std::move(done)]() mutable {
        if (self->m_watcher) {
            self->m_watcher->stop();
            self->m_watcher.reset();
        }
        self->toMain([done = std::move(done)] {
            // done may be empty.
            if (done) {
                done();
            }
        });
    });
}

std::chrono::milliseconds FolderSyncEngine::pollInterval() const
{
    // Read from the test thread after the queue settled.
    return m_watcher ? m_watcher->pollInterval() : std::chrono::milliseconds(0);
}

fs::path FolderSyncEngine::fileFor(const core::Uuid& id) const
{
    return groupsFolder() / FolderNames::groupFile(id);
}

// Any listing error, including a missing "groups" folder, yields an empty list. Names gathered
// before the error are dropped as well.
std::vector<std::string> FolderSyncEngine::groupFiles() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(groupsFolder(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        return {};
    }
    return names;
}

// Candidate files are grouped by the id their name claims; one of them is chosen as that id's
// file. Removal markers are remembered in m_seenRemovals for the engine's lifetime, so an
// incremental scan reports each marker once. A full scan reports every marker.
FolderSyncEngine::Scan FolderSyncEngine::scan(bool everything)
{
    Scan result;
    std::unordered_map<core::Uuid, std::vector<std::string>> claims;
    for (const auto& name : groupFiles()) {
        const Entry entry = FolderNames::classify(name);
        if (entry.kind == Entry::Kind::removal) {
            if (m_seenRemovals.insert(name).second || everything) {
                result.removed.push_back(entry.id);
            }
        } else if (entry.kind == Entry::Kind::group) {
            claims[entry.id].push_back(name);
        }
    }
    for (auto& [id, names] : claims) {
        // Only a file named after its group, holding that group, is the
        // group's: a stray copy saved under another name must never replace
        // it. Of two spellings of one name the group's own file wins, as in
        // the library.
        std::sort(names.begin(), names.end());
        const std::string own = FolderNames::groupFile(id);
        // If the name groupFile gives is not among the claims, the smallest claim in sort order is
        // kept.
        const std::string kept = std::find(names.begin(), names.end(), own) != names.end() ? own : names.front();
        for (const auto& name : names) {
            const auto path = groupsFolder() / name;
            const auto stamp = FolderFile::stamp(path);
            // A left-out file is skipped silently until its stamp changes. After that it is
            // examined again and may be reported again.
            if (const auto left = m_leftOut.find(name); left != m_leftOut.end()) {
                if (stamp == left->second) {
                    continue;
                }
                m_leftOut.erase(left);
            }
            if (name == kept) {
                // The id is marked present before the file is read, so the kept file still counts
                // when it is unchanged (skipped just below) or unreadable. readRemote relies on
                // this to drop markers for ids that still have a file.
                result.present.insert(id);
            }
            // An incremental scan rereads only files whose stamp differs from the one last read or
            // written. A full scan rereads all of them.
            if (const auto seen = m_seen.find(name); !everything && seen != m_seen.end() && stamp == seen->second) {
                continue;
            }
            auto read = FolderFile::readGroup(path);
            if (!read) {
                // An unreadable file gets no notice and no m_seen entry, so the next scan tries it
                // again.
                continue;
            }
            // The stamp stored is the one returned with the read, so a write landing between the
            // stamp check above and the read is not hidden.
            if (read->group.id != id) {
                m_seen.erase(name);
                m_leftOut.insert_or_assign(name, read->stamp);
                result.notices.push_back("sync folder: " + name + " holds group " + read->group.id.toString()
                                         + ", not the group its name says; it was left out of sync");
                if (name == kept) {
                    // The id loses its presence, so a marker for it can count as a removal.
                    result.present.erase(id);
                }
                continue;
            }
            if (name != kept) {
                m_seen.erase(name);
                m_leftOut.insert_or_assign(name, read->stamp);
                result.notices.push_back("sync folder: " + name + " holds the same group as " + kept
                                         + "; it was left out of sync");
                continue;
            }
            // Recording the stamp here is what lets later incremental scans skip this file until
            // it changes.
            m_seen.insert_or_assign(name, read->stamp);
            result.groups.push_back(std::move(read->group));
        }
    }
    return result;
}

void FolderSyncEngine::tell(std::vector<std::string> notices) const
{
    if (notices.empty() || !m_notice) {
        return;
    }
    // The notice handler is copied into the task, so a later handlers() call does not change where
    // these lines go.
    toMain([notice = m_notice, notices = std::move(notices)] {
        for (const auto& line : notices) {
            notice(line);
        }
    });
}

// This full scan also refreshes m_seen and m_seenRemovals, so a later readRemote does not report
// the same files again. Unlike readRemote, it does not filter removals against present ids.
void FolderSyncEngine::snapshot(std::function<void(Snapshot)> done)
{
    m_queue.enqueue([self = shared_from_this(), done = std::move(done)]() mutable {
        Scan found = self->scan(true);
        self->tell(std::move(found.notices));
        Snapshot result{std::move(found.groups), std::move(found.removed)};
        self->toMain([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void FolderSyncEngine::readRemote(std::function<void()> done)
{
    Scan found = scan(false);
    tell(std::move(found.notices));
    auto changed = std::move(found.groups);
    auto removed = std::move(found.removed);
    // A marker whose id still has a file taken as its own is not a removal. Example: if
    // "<id>.json" and "<id>.removed-<stamp>.json" both exist, the id is in present and is dropped
    // here.
    std::erase_if(removed, [&](const core::Uuid& id) { return found.present.contains(id); });
    // With nothing to report, or no handler, done is posted straight to the main thread.
    if ((changed.empty() && removed.empty()) || !m_remoteChange) {
        if (done) {
            toMain(std::move(done));
        }
        return;
    }
    // The queued job ends here without waiting for the owner. The engine's done runs only when the
    // owner calls the done it is handed.
    toMain([handler = m_remoteChange, changed = std::move(changed), removed = std::move(removed),
            done = std::move(done)]() mutable {
        handler(std::move(changed), std::move(removed), [done = std::move(done)] {
            if (done) {
                done();
            }
        });
    });
}

void FolderSyncEngine::readRemoteForTesting(std::function<void()> done)
{
    m_queue.enqueue(
        [self = shared_from_this(), done = std::move(done)]() mutable { self->readRemote(std::move(done)); });
}

void FolderSyncEngine::current(const core::Uuid& id, std::function<void(std::optional<core::SnippetGroup>)> done)
{
    // Only the group's own file is consulted. A file holding another group's payload yields
    // nullopt, and m_seen is left untouched.
    m_queue.enqueue([self = shared_from_this(), id, done = std::move(done)]() mutable {
        std::optional<core::SnippetGroup> group;
        if (auto read = FolderFile::readGroup(self->fileFor(id)); read && read->group.id == id) {
            group = std::move(read->group);
        }
        self->toMain([done = std::move(done), group = std::move(group)]() mutable { done(std::move(group)); });
    });
}

void FolderSyncEngine::push(core::SnippetGroup group, Done done)
{
    m_queue.enqueue([self = shared_from_this(), group = std::move(group), done = std::move(done)]() mutable {
        const auto target = self->fileFor(group.id);
        // Every push encodes with the current schema, whatever schema the folder's copy used.
        const std::string bytes = core::Document<core::SnippetGroup>(core::Schema::current, group).encode();
        // The stamp is taken from the finished temporary file: the rename
        // keeps it, and a write by another machine right after ours still
        // shows as a change.
        auto temporary = core::AtomicFile::writeTemporary(bytes, target, core::AtomicFile::Access::shared);
        if (!temporary) {
            self->toMain([done = std::move(done), error = SyncError::from(temporary.error())] { done(error); });
            return;
        }
        const auto written = FolderFile::stamp(*temporary);
        if (auto committed = core::AtomicFile::commit(*temporary, target); !committed) {
            self->toMain([done = std::move(done), error = SyncError::from(committed.error())] { done(error); });
            return;
        }
        // Without a stamp, m_seen keeps its old entry, so the next incremental scan reads this
        // write back and reports it as a change.
        if (written) {
            self->m_seen.insert_or_assign(target.filename().string(), *written);
        }
        self->toMain([done = std::move(done)] { done(SyncResult()); });
    });
}

void FolderSyncEngine::remove(const core::Uuid& id, Done done)
{
    m_queue.enqueue([self = shared_from_this(), id, done = std::move(done)]() mutable {
        const auto file = self->fileFor(id);
        std::error_code ec;
        // symlink_status counts a dangling link as present. A status error reads as absent, and
        // that is reported as success.
        if (!fs::exists(fs::symlink_status(file, ec))) {
            self->toMain([done = std::move(done)] { done(SyncResult()); });
            return;
        }
        const std::string marker = FolderNames::removalMarker(id, self->m_clock.now());
        // Failure is reported rather than overwriting an existing marker of the same name, and the
        // group's file is left in place.
        if (auto moved = core::AtomicFile::renameNoReplace(file, self->groupsFolder() / marker); !moved) {
            self->toMain([done = std::move(done), error = SyncError::from(moved.error())] { done(error); });
            return;
        }
        // The group's file is forgotten and the new marker is marked seen, so the next scan
        // reports neither back to the owner.
        self->m_seen.erase(file.filename().string());
        self->m_seenRemovals.insert(marker);
        self->toMain([done = std::move(done)] { done(SyncResult()); });
    });
}

} // namespace typlark::sync
