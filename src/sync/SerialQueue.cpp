// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace typlark::sync {

struct SerialQueue::Inner {
    Mode mode;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool closing = false;
    std::thread worker;
    std::thread::id workerID;

    // The worker holds the shared state, so it may outlive the queue.
    static void run(std::shared_ptr<Inner> self)
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->closing || !self->tasks.empty(); });
                if (self->tasks.empty()) {
                    return;
                }
                task = std::move(self->tasks.front());
                self->tasks.pop_front();
            }
            task();
            // Whatever the task held goes here, on this thread, before the
            // next one starts.
            task = nullptr;
        }
    }
};

SerialQueue::SerialQueue(Mode mode)
    : m_inner(std::make_shared<Inner>())
{
    m_inner->mode = mode;
    if (mode == Mode::thread) {
        m_inner->worker = std::thread(&Inner::run, m_inner);
        m_inner->workerID = m_inner->worker.get_id();
    }
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_inner->mutex);
        m_inner->closing = true;
    }
    m_inner->wake.notify_all();
    if (m_inner->worker.joinable()) {
        if (std::this_thread::get_id() == m_inner->workerID) {
            m_inner->worker.detach();
        } else {
            m_inner->worker.join();
        }
    }
}

void SerialQueue::enqueue(Task task)
{
    {
        std::lock_guard lock(m_inner->mutex);
        m_inner->tasks.push_back(std::move(task));
    }
    m_inner->wake.notify_one();
}

std::function<void(SerialQueue::Task)> SerialQueue::poster() const
{
    return [weak = std::weak_ptr<Inner>(m_inner)](Task task) {
        if (const auto inner = weak.lock()) {
            {
                std::lock_guard lock(inner->mutex);
                inner->tasks.push_back(std::move(task));
            }
            inner->wake.notify_one();
        }
    };
}

std::size_t SerialQueue::drain()
{
    // A task may release the last owner of this queue: hold the state, and
    // touch nothing of `this` once a task has run.
    const auto inner = m_inner;
    std::size_t count = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(inner->mutex);
            if (inner->tasks.empty()) {
                return count;
            }
            task = std::move(inner->tasks.front());
            inner->tasks.pop_front();
        }
        task();
        task = nullptr;
        ++count;
    }
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_inner->workerID;
}

} // namespace typlark::sync
