// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "core/Scheduler.h"

// Stands in for the GUI thread's scheduler: workers post, the test runs what
// arrived, waiting (bounded) for the next task.
class MainQueue final : public typlark::core::Scheduler {
public:
    void post(Task task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_arrived.notify_all();
    }
    typlark::core::TaskHandle schedule(std::chrono::milliseconds, Task) override
    {
        throw std::logic_error("MainQueue runs posted tasks only");
    }

    // Runs one task; false when none arrived within the limit.
    bool runNext(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            if (!m_arrived.wait_for(lock, limit, [this] { return !m_tasks.empty(); })) {
                return false;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::function<void()>> m_tasks;
};
