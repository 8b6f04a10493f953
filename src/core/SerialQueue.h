// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "WorkerThreads.h"

namespace typlark::core {

// Runs tasks one at a time in the order given: as one job on a thread of
// `host`, or (for tests) only when drain() is called. The host outlives
// the queue's job and joins its thread.
//
// Destroying the queue lets the job finish what is queued and waits for
// it. Tasks may hold the queue's owner, so the last owner can let go on the
// job's own thread; the queue then only closes, the job ends after the task
// it is in, and the host joins the thread later. An owner that may outlive
// the host (kept by a cycle of its own, at quit) has its queue closed
// through closer() before the host joins.
class SerialQueue {
public:
    using Task = std::function<void()>;
    enum class Mode { thread, manual };

    explicit SerialQueue(WorkerThreads& host, Mode mode = Mode::thread);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void enqueue(Task task);
    // What enqueues on this queue while it lasts and drops the task after,
    // holding no owner of anything: for a thread of another object (a
    // directory watcher) that must never end up releasing this queue's owner.
    std::function<void(Task)> poster() const;
    // What closes this queue while it lasts, as destroying it would (without
    // waiting): the job ends once nothing is queued; tasks that come after
    // that are dropped.
    std::function<void()> closer() const;
    // Manual mode: runs the queued tasks, and those they queue, until none is
    // left. Returns how many ran.
    std::size_t drain();
    // True on the thread of this queue's job.
    bool isCurrent() const;

private:
    struct Inner;
    std::shared_ptr<Inner> m_inner;
};

} // namespace typlark::core
