// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace typlark::core {

// A handle to a scheduled task. Cancelling is idempotent; a task already run
// is unaffected. Dropping the handle does not cancel.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<std::atomic<bool>> cancelled)
        : m_cancelled(std::move(cancelled))
    {
    }

    void cancel()
    {
        if (m_cancelled) {
            m_cancelled->store(true);
        }
    }
    bool isActive() const { return m_cancelled && !m_cancelled->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// Runs tasks later on the thread that owns the scheduler (the GUI thread in
// the application). Main-thread core classes take one so tests can run
// debounces and delays by hand.
//
// post() is the one way back to the owning thread: callable from any thread
// at once; tasks from one thread run in the order that thread posted them.
// A task posted for an object that may be gone by then checks a
// LifetimeGuard. Tasks still queued when the scheduler goes are dropped.
class Scheduler {
public:
    using Task = std::function<void()>;

    virtual ~Scheduler() = default;
    // Runs the task soon on the owning thread, after the current work. Any
    // thread.
    virtual void post(Task task) = 0;
    // Runs the task once the delay has passed, unless cancelled first. The
    // owning thread only.
    virtual TaskHandle schedule(std::chrono::milliseconds delay, Task task) = 0;
};

} // namespace typlark::core
