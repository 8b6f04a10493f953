// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "sync/SyncActivity.h"
#include "sync/SyncError.h"

namespace typlark::sync {

class LibraryReconciler;

// A library engine as the sync controller drives it: made stopped, started
// once, told about local saves and removals while it runs, stopped once.
// Everything here is called on the main thread, and every completion and
// callback runs there. Engines are held by shared_ptr: work in flight keeps
// its engine alive, callbacks into the owner hold it weakly.
class LibrarySyncing {
public:
    using GroupIDs = std::vector<core::Uuid>;

    virtual ~LibrarySyncing() = default;

    // Made with the engine; the owner sets its onConflict.
    virtual LibraryReconciler& reconciler() = 0;

    // Set by the owner before start(): remote changes reached the store; the
    // engine's activity changed.
    std::function<void()> onLibraryChanged;
    std::function<void(const SyncActivity&)> onActivity;
    // A line for the flight log.
    std::function<void(const std::string&)> log;

    // Brings the engine up; a failure says why it cannot run.
    virtual void start(std::function<void(SyncResult)> done) = 0;
    // Ends the engine's work. Never fails.
    virtual void stop(std::function<void()> done) = 0;
    // Return at once and leave the sending to later work; nothing while the
    // engine is not running.
    virtual void localSaved(const GroupIDs& ids) = 0;
    virtual void localRemoved(const GroupIDs& ids) = 0;
    // An immediate exchange; returns at once while not running.
    virtual void syncNow(std::function<void()> done) = 0;
    // The computer's network changed: a wait for a server that was out of
    // reach ends now.
    virtual void networkChanged() { }

protected:
    void changed() const
    {
        if (onLibraryChanged) {
            onLibraryChanged();
        }
    }
    void say(const std::string& line) const
    {
        if (log) {
            log(line);
        }
    }
    void report(const SyncActivity& activity) const
    {
        if (onActivity) {
            onActivity(activity);
        }
    }
};

} // namespace typlark::sync
