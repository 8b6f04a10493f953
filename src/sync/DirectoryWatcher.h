// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/WorkerThreads.h"

namespace typlark::sync {

// Tells its owner when a sync folder or its "groups" folder changed: inotify
// (create, delete, moves, close-after-write, attribute changes), coalesced
// 0.5 s after the last event of a burst. A poll tick backs it up, since
// writes from other machines raise no inotify events on network and FUSE
// file systems: every 5 s there or when inotify cannot watch, every 60 s
// otherwise. Runs on a thread of its own; the callback runs there too.
class DirectoryWatcher {
public:
    struct Options {
        std::chrono::milliseconds coalesce{500};
        std::chrono::milliseconds poll{std::chrono::seconds(60)};
        std::chrono::milliseconds fastPoll{std::chrono::seconds(5)};
        // Off: poll only, at the fast rate (tests, and a way round a broken
        // inotify).
        bool inotify = true;
    };

    explicit DirectoryWatcher(std::filesystem::path folder);
    DirectoryWatcher(std::filesystem::path folder, Options options);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // Starts watching (again). The callback must return quickly.
    void start(std::function<void()> onChange);
    // Joins the watcher's thread: no callback after this returns. Never from
    // the callback, and the callback holds no owner of the watcher, so that
    // neither this nor the destructor runs on the thread they join.
    void stop();

    // The poll interval chosen by start(); zero before.
    std::chrono::milliseconds pollInterval() const;

    // Network and FUSE file systems, where other machines' writes raise no
    // events here.
    static bool isRemoteFileSystem(const std::filesystem::path& folder);

private:
    struct Inner;
    std::filesystem::path m_folder;
    Options m_options;
    std::shared_ptr<Inner> m_inner;
    core::WorkerThreads m_threads;
};

} // namespace typlark::sync
