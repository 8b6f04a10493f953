// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace typlark::sync {

// Runs tasks one at a time in the order given, on a worker thread of its
// own, or (for tests) only when drain() is called. Destroying the queue lets
// the worker finish what is queued; when the last owner lets go on the worker
// itself, the worker ends on its own.
class SerialQueue {
public:
    using Task = std::function<void()>;
    enum class Mode { thread, manual };

    explicit SerialQueue(Mode mode = Mode::thread);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void enqueue(Task task);
    // What enqueues on this queue while it lasts and drops the task after,
    // holding no owner of anything: for a thread of another object (a
    // directory watcher) that must never end up releasing this queue's owner.
    std::function<void(Task)> poster() const;
    // Manual mode: runs the queued tasks, and those they queue, until none is
    // left. Returns how many ran.
    std::size_t drain();
    // True on the worker thread of this queue.
    bool isCurrent() const;

private:
    struct Inner;
    std::shared_ptr<Inner> m_inner;
};

} // namespace typlark::sync
