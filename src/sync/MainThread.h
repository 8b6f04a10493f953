// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/Scheduler.h"

namespace typlark::sync {

// Hands work from worker threads to the main thread's scheduler. The owner
// closes it before the scheduler goes; later posts are dropped. Shared by
// every object that posts (hold it by shared_ptr).
class MainThread {
public:
    explicit MainThread(core::Scheduler& scheduler)
        : m_scheduler(&scheduler)
    {
    }

    void post(core::Scheduler::Task task)
    {
        std::unique_lock lock(m_mutex);
        if (m_scheduler) {
            m_scheduler->post(std::move(task));
            return;
        }
        lock.unlock();
        // What the dropped task holds is released outside the lock.
        task = nullptr;
    }

    // Main thread only: runs the task after the delay, unless cancelled or
    // closed first.
    core::TaskHandle schedule(std::chrono::milliseconds delay, core::Scheduler::Task task)
    {
        std::lock_guard lock(m_mutex);
        if (!m_scheduler) {
            return {};
        }
        return m_scheduler->schedule(delay, std::move(task));
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_scheduler = nullptr;
    }

private:
    std::mutex m_mutex;
    core::Scheduler* m_scheduler;
};

} // namespace typlark::sync
