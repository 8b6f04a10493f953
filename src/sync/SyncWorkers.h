// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/SerialQueue.h"
#include "core/WorkerThreads.h"

namespace typlark::sync {

// Where the engines' background work runs: their queues and one-off jobs
// take threads here, and each server they talk to takes its cancel flag
// here. Owned by what owns the engines and destroyed after them. Its end
// cancels every request in flight or still to come and closes every queue,
// so that the join after it returns once the tasks already queued have run;
// then what its engines asked it to do at the end (let go of completions the
// main thread will never run, which hold their owners in a cycle).
class SyncWorkers {
public:
    SyncWorkers() = default;
    ~SyncWorkers();
    SyncWorkers(const SyncWorkers&) = delete;
    SyncWorkers& operator=(const SyncWorkers&) = delete;

    core::WorkerThreads& threads() { return m_threads; }
    // A queue on these threads that end() closes.
    void adopt(const core::SerialQueue& queue);
    // Runs at end() (at once when that has been), after the queues close.
    void atEnd(std::function<void()> task);
    // A cancel flag for one server's requests: set by end(), at once when
    // that has been.
    std::shared_ptr<std::atomic<bool>> cancelFlag();
    // Cancels the requests and closes the queues; the threads end as their
    // tasks do.
    void end();

private:
    // Into `list` for end(), or run now when that has been.
    void keepForEnd(std::vector<std::function<void()>>& list, std::function<void()> task);

    std::mutex m_mutex;
    bool m_ended = false;
    std::vector<std::weak_ptr<std::atomic<bool>>> m_flags;
    std::vector<std::function<void()>> m_closers;
    std::vector<std::function<void()>> m_atEnd;
    core::WorkerThreads m_threads;
};

} // namespace typlark::sync
