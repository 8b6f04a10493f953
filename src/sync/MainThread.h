// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/Scheduler.h"

namespace typlark::sync {

// Hands work from worker threads to the main thread's scheduler. The owner
// closes it before the scheduler goes; later posts are dropped, and so are
// posts still waiting to run (they may hold engines, which must not run on
// after their owner, nor outlive it in the scheduler), and timers set
// through it do nothing. Shared by every object that posts (hold it by
// shared_ptr).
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
            {
                std::lock_guard waitingLock(m_waiting->mutex);
                m_waiting->tasks.push_back(std::move(task));
            }
            // The scheduler carries only a call for the oldest waiting task.
            m_scheduler->post([waiting = m_waiting] { waiting->runOldest(); });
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
        // Closing also ends the timers already set.
        return m_scheduler->schedule(delay, [waiting = m_waiting, task = std::move(task)] {
            if (waiting->open()) {
                task();
            }
        });
    }

    // Main thread only.
    void close()
    {
        std::deque<core::Scheduler::Task> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_scheduler = nullptr;
            std::lock_guard waitingLock(m_waiting->mutex);
            m_waiting->closed = true;
            dropped.swap(m_waiting->tasks);
        }
        // Released outside the locks: an engine that goes here waits for its
        // queue, whose task may be posting.
        dropped.clear();
    }

private:
    struct Waiting {
        std::mutex mutex;
        std::deque<core::Scheduler::Task> tasks;
        bool closed = false;

        bool open()
        {
            std::lock_guard lock(mutex);
            return !closed;
        }

        void runOldest()
        {
            core::Scheduler::Task task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty()) {
                    return; // dropped by close()
                }
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    };

    std::mutex m_mutex;
    core::Scheduler* m_scheduler;
    const std::shared_ptr<Waiting> m_waiting = std::make_shared<Waiting>();
};

} // namespace typlark::sync
