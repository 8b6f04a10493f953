// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Clock.h"
#include "core/SerialQueue.h"
#include "core/SnippetGroup.h"
#include "core/Uuid.h"
#include "sync/DirectoryWatcher.h"
#include "sync/FolderFile.h"
#include "sync/MainThread.h"
#include "sync/SyncEngine.h"
#include "sync/SyncWorkers.h"

namespace typlark::sync {

// The transport of folder sync: every machine writes each group as
// "groups/<UUID>.json" in a folder they all reach and reads what the others
// wrote. A removal renames the group's file to "<UUID>.removed-<stamp>.json".
// The engine remembers which files it has read or written (`seen`, by
// modification time, size and inode) so a later read opens only what changed,
// and reports changes to its owner. It keeps no shadows and takes no merge
// decisions.
//
// Operations run one at a time on the engine's own queue (a job on the
// workers it is given); completions and reports run on the main thread.
// Queued work keeps the engine alive.
class FolderSyncEngine final : public SyncEngine, public std::enable_shared_from_this<FolderSyncEngine> {
public:
    struct Options {
        bool watches = true;
        core::SerialQueue::Mode queue = core::SerialQueue::Mode::thread;
        DirectoryWatcher::Options watcher;
    };
    struct Snapshot {
        std::vector<core::SnippetGroup> groups;
        std::vector<core::Uuid> removed;
    };
    // Changed groups and removed ids found by a read; `done` tells the engine
    // the owner has finished with them.
    using RemoteChange = std::function<void(std::vector<core::SnippetGroup> changed, std::vector<core::Uuid> removed,
                                            std::function<void()> done)>;
    // A line for the flight log about a file the engine left out.
    using Notice = std::function<void(const std::string& line)>;

    static std::shared_ptr<FolderSyncEngine> make(std::filesystem::path folder, std::shared_ptr<MainThread> main,
                                                  const core::Clock& clock, SyncWorkers& workers, Options options);
    ~FolderSyncEngine() override;

    std::string name() const override { return "Folder"; }
    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path groupsFolder() const { return m_folder / "groups"; }

    void handlers(RemoteChange remoteChange, Notice notice = {});
    // Creates "groups" and starts watching; reads nothing.
    void start(Done done) override;
    void stop(std::function<void()> done) override;
    void push(core::SnippetGroup group, Done done) override;
    // A full read of the folder.
    void snapshot(std::function<void(Snapshot)> done);
    // The folder's present version of one group.
    void current(const core::Uuid& id, std::function<void(std::optional<core::SnippetGroup>)> done);
    // Marks the group removed; no file, no marker and no error.
    void remove(const core::Uuid& id, Done done);
    // Reads what changed now; the report reaches the owner before done runs.
    void readRemoteForTesting(std::function<void()> done);

    // Tests drain a manual queue by hand.
    core::SerialQueue& queue() { return m_queue; }
    // The watcher's poll interval while started; zero otherwise.
    std::chrono::milliseconds pollInterval() const;

private:
    FolderSyncEngine(std::filesystem::path folder, std::shared_ptr<MainThread> main, const core::Clock& clock,
                     SyncWorkers& workers, Options options);

    // What one look at "groups" found.
    struct Scan {
        std::vector<core::SnippetGroup> groups;
        std::vector<core::Uuid> removed;
        std::unordered_set<core::Uuid> present; // ids that have a file taken as theirs
        std::vector<std::string> notices;
    };

    // Worker side.
    // Reads the group files (all of them, or only those changed since they
    // were last read) and lists the removal markers (all, or only new ones).
    Scan scan(bool everything);
    void readRemote(std::function<void()> done);
    void tell(std::vector<std::string> notices) const;
    std::vector<std::string> groupFiles() const;
    std::filesystem::path fileFor(const core::Uuid& id) const;
    void toMain(std::function<void()> task) const { m_main->post(std::move(task)); }

    const std::filesystem::path m_folder;
    const std::shared_ptr<MainThread> m_main;
    const core::Clock& m_clock;
    const Options m_options;
    core::SerialQueue m_queue;
    std::atomic<bool> m_stopped{false};

    // Touched only on the queue.
    std::unique_ptr<DirectoryWatcher> m_watcher;
    std::map<std::string, FolderFile::Stamp> m_seen;
    // Files left out (another group's payload, a second file of one group),
    // so each version is reported once.
    std::map<std::string, FolderFile::Stamp> m_leftOut;
    std::set<std::string> m_seenRemovals;
    RemoteChange m_remoteChange;
    Notice m_notice;
};

} // namespace typlark::sync
