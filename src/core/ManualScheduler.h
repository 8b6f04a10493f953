// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Clock.h"
#include "Scheduler.h"

namespace typlark::core {

// A clock that only moves when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{} + std::chrono::seconds(1'700'000'000))
        : m_now(start)
    {
    }

    Date now() const override { return m_now; }
    std::chrono::steady_clock::time_point uptime() const override { return m_uptime; }

    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        m_uptime += by;
    }
    void set(Date date) { m_now = date; }

private:
    Date m_now;
    std::chrono::steady_clock::time_point m_uptime{};
};

// A scheduler driven by a ManualClock: tasks run only in advance() or
// runPending(), on the thread that calls them, in due order (ties in the
// order they were scheduled). post() may come from any thread; posted tasks
// are due at the clock's time when they are run.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock)
        : m_clock(clock)
    {
    }

    void post(Task task) override
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(task));
    }

    TaskHandle schedule(std::chrono::milliseconds delay, Task task) override
    {
        takePosted();
        auto flag = std::make_shared<std::atomic<bool>>(false);
        m_tasks.emplace(std::make_pair(m_clock.uptime() + delay, m_sequence++), Entry{std::move(task), flag});
        return TaskHandle(flag);
    }

    // Moves the clock forward, running every task that falls due on the way
    // at its own time.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = m_clock.uptime() + by;
        takePosted();
        while (!m_tasks.empty() && m_tasks.begin()->first.first <= end) {
            const auto due = m_tasks.begin()->first.first;
            if (due > m_clock.uptime()) {
                m_clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(due - m_clock.uptime()));
            }
            runOne();
        }
        if (end > m_clock.uptime()) {
            m_clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(end - m_clock.uptime()));
        }
    }

    // Runs the tasks that are due now (including ones they post).
    void runPending() { advance(std::chrono::milliseconds(0)); }

    std::size_t pendingCount() const
    {
        std::size_t n = 0;
        {
            std::lock_guard lock(m_postedMutex);
            n = m_posted.size();
        }
        for (const auto& [key, entry] : m_tasks) {
            if (!entry.cancelled->load()) {
                ++n;
            }
        }
        return n;
    }

private:
    struct Entry {
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    void runOne()
    {
        auto node = m_tasks.extract(m_tasks.begin());
        Entry& entry = node.mapped();
        if (!entry.cancelled->load()) {
            entry.cancelled->store(true);
            entry.task();
        }
        takePosted();
    }

    // Moves what other threads posted into the queue, due now.
    void takePosted()
    {
        std::vector<Task> posted;
        {
            std::lock_guard lock(m_postedMutex);
            posted.swap(m_posted);
        }
        for (auto& task : posted) {
            auto flag = std::make_shared<std::atomic<bool>>(false);
            m_tasks.emplace(std::make_pair(m_clock.uptime(), m_sequence++), Entry{std::move(task), flag});
        }
    }

    ManualClock& m_clock;
    mutable std::mutex m_postedMutex;
    std::vector<Task> m_posted;
    std::map<std::pair<std::chrono::steady_clock::time_point, unsigned long>, Entry> m_tasks;
    unsigned long m_sequence = 0;
};

} // namespace typlark::core
