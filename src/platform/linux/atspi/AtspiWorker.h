// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace typlark::platform::atspi {

// The one thread that talks to the accessibility bus. Requests block until
// the other application answers (or the call times out), so every AT-SPI
// request runs here, on a GLib main context of this thread's own, and the
// callers wait for the answer only as long as they can afford.
class AtspiWorker {
public:
    AtspiWorker();
    // Ends the thread; tasks still queued are dropped.
    ~AtspiWorker();
    AtspiWorker(const AtspiWorker&) = delete;
    AtspiWorker& operator=(const AtspiWorker&) = delete;

    // Runs `task` here and waits for it at most `limit`: true once it ran.
    // False when it did not end in time (it may still run later: it must own
    // what it touches), or at once when an earlier task has been stuck for
    // longer than `limit`.
    bool call(std::function<void()> task, std::chrono::milliseconds limit);
    // Runs `task` here later; any thread.
    void post(std::function<void()> task);

    GMainContext* context() const { return m_context; }

private:
    static int dispatch(void* data);

    // Posted tasks wait here, under a lock of our own, rather than inside
    // the GLib source: GLib guards its sources with a futex ThreadSanitizer
    // cannot see, so a task carried by the source itself is reported as a
    // race on everything it holds. Each source runs the oldest.
    std::mutex m_lock;
    std::deque<std::function<void()>> m_posted;
    GMainContext* m_context;
    GMainLoop* m_loop;
    // When the task running now started (steady clock, ns), 0 when idle.
    std::atomic<std::int64_t> m_busySince{0};
    std::thread m_thread;
};

} // namespace typlark::platform::atspi
