// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace typlark::core {

// Background jobs an object owns: each runs on a thread of its own, and the
// owner joins them all before it goes (joinAll(), or the destructor), so no
// job outlives what it reads. A job that can take long must watch a
// cancellation of its owner's making; joinAll() only waits.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { joinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts the job; threads of jobs that have ended are joined first.
    void start(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        reapFinished();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back(Worker{std::thread([job = std::move(job), finished] {
                                       job();
                                       finished->store(true);
                                   }),
                                   finished});
    }

    // Waits for every job started so far.
    void joinAll()
    {
        std::vector<Worker> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& worker : workers) {
            if (worker.thread.joinable()) {
                worker.thread.join();
            }
        }
    }

    // Jobs still running.
    std::size_t running() const
    {
        std::lock_guard lock(m_mutex);
        std::size_t count = 0;
        for (const auto& worker : m_workers) {
            count += worker.finished->load() ? 0 : 1;
        }
        return count;
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void reapFinished()
    {
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    mutable std::mutex m_mutex;
    std::vector<Worker> m_workers;
};

} // namespace typlark::core
