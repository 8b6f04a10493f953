// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace typlark::core {

// Background jobs an object owns, on at most `limit` threads at once: a job
// started while all are busy waits for the first to free, so a burst of
// jobs (scripts, requests, scans) cannot start a thread each. The owner
// joins them all before it goes (joinAll(), or the destructor), so no job
// outlives what it reads. A job that can take long must watch a
// cancellation of its owner's making; joinAll() only waits. A job that
// lives as long as its owner (a queue's loop, a watch) holds a thread the
// whole time.
class WorkerThreads {
public:
    static constexpr std::size_t defaultLimit = 16;

    explicit WorkerThreads(std::size_t limit = defaultLimit)
        : m_limit(limit == 0 ? 1 : limit)
    {
    }
    ~WorkerThreads() { joinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs the job on a free thread, or queues it for the first to free;
    // threads that have ended are joined first.
    void start(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        reapEnded();
        m_queued.push_back(std::move(job));
        ++m_unfinished;
        if (m_queued.size() > m_starting && m_workers.size() < m_limit) {
            ++m_starting;
            auto& worker = m_workers.emplace_back();
            worker.thread = std::thread([this, &worker] { work(worker); });
        }
    }

    // Waits for every job started so far, queued ones too.
    void joinAll()
    {
        for (;;) {
            std::list<Worker> workers;
            {
                std::lock_guard lock(m_mutex);
                workers.swap(m_workers);
            }
            if (workers.empty()) {
                return;
            }
            for (auto& worker : workers) {
                if (worker.thread.joinable()) {
                    worker.thread.join();
                }
            }
        }
    }

    // Jobs not finished yet, running or queued.
    std::size_t running() const
    {
        std::lock_guard lock(m_mutex);
        return m_unfinished;
    }

private:
    struct Worker {
        std::thread thread;
        bool ended = false;
    };

    // One thread: takes queued jobs until none is left, then ends.
    void work(Worker& self)
    {
        std::unique_lock lock(m_mutex);
        --m_starting;
        while (!m_queued.empty()) {
            auto job = std::move(m_queued.front());
            m_queued.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            --m_unfinished;
        }
        self.ended = true;
    }

    void reapEnded()
    {
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->ended) {
                // It has left its jobs; the join waits for its last instructions only.
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queued;
    // A list: each thread holds its own entry while others come and go.
    std::list<Worker> m_workers;
    // Threads made that have not taken their first job yet.
    std::size_t m_starting = 0;
    std::size_t m_unfinished = 0;
};

} // namespace typlark::core
