// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "core/Scheduler.h"

namespace typlark::test {

// A main-thread loop for tests with real worker threads: tasks come from
// any thread and run, in real time, on the thread that calls runUntil.
class LoopScheduler final : public core::Scheduler {
public:
    void post(Task task) override { schedule(std::chrono::milliseconds(0), std::move(task)); }

    core::TaskHandle schedule(std::chrono::milliseconds delay, Task task) override
    {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard lock(m_mutex);
            m_tasks.emplace(std::make_pair(std::chrono::steady_clock::now() + delay, m_next++),
                            Entry{std::move(task), cancelled});
        }
        m_wake.notify_all();
        return core::TaskHandle(cancelled);
    }

    // Runs due tasks until `done` holds or the deadline passes.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(90))
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            runDue(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Runs what is due, waiting up to `wait` for something to be.
    void runDue(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (m_tasks.empty() || m_tasks.begin()->first.first > now) {
            const auto until = m_tasks.empty() ? now + wait : std::min(now + wait, m_tasks.begin()->first.first);
            m_wake.wait_until(lock, until);
        }
        while (!m_tasks.empty() && m_tasks.begin()->first.first <= std::chrono::steady_clock::now()) {
            Entry entry = std::move(m_tasks.begin()->second);
            m_tasks.erase(m_tasks.begin());
            lock.unlock();
            if (!entry.cancelled->load()) {
                entry.task();
            }
            lock.lock();
        }
    }

private:
    struct Entry {
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, Entry> m_tasks;
    std::uint64_t m_next = 0;
};

} // namespace typlark::test
