// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace typlark::core {

struct SerialQueue::Inner {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<Task> tasks;
    bool manual = false;
    bool closing = false;
    bool finished = false;
    std::thread::id jobThread;

    // The job holds the shared state, so it may outlive the queue.
    static void run(const std::shared_ptr<Inner>& self)
    {
        {
            std::lock_guard lock(self->mutex);
            self->jobThread = std::this_thread::get_id();
        }
        for (;;) {
            Task task;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->closing || !self->tasks.empty(); });
                if (self->tasks.empty()) {
                    self->finished = true;
                    break;
                }
                task = std::move(self->tasks.front());
                self->tasks.pop_front();
            }
            task();
            // Whatever the task held goes here, on this thread, before the
            // next one starts: perhaps the queue itself.
            task = nullptr;
        }
        self->ended.notify_all();
    }

    void close()
    {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        wake.notify_all();
    }

    void push(Task task)
    {
        {
            std::lock_guard lock(mutex);
            if (!finished) {
                tasks.push_back(std::move(task));
            }
        }
        wake.notify_one();
        // A task come too late is dropped here, outside the lock.
    }
};

SerialQueue::SerialQueue(WorkerThreads& host, Mode mode)
    : m_inner(std::make_shared<Inner>())
{
    m_inner->manual = mode == Mode::manual;
    if (!m_inner->manual) {
        host.start([inner = m_inner] { Inner::run(inner); });
    }
}

SerialQueue::~SerialQueue()
{
    const bool onJob = isCurrent();
    std::unique_lock lock(m_inner->mutex);
    m_inner->closing = true;
    m_inner->wake.notify_all();
    // The job's own thread cannot wait for itself: it ends after this task.
    if (!m_inner->manual && !onJob) {
        m_inner->ended.wait(lock, [&] { return m_inner->finished; });
    }
}

void SerialQueue::enqueue(Task task)
{
    m_inner->push(std::move(task));
}

std::function<void(SerialQueue::Task)> SerialQueue::poster() const
{
    return [weak = std::weak_ptr<Inner>(m_inner)](Task task) {
        if (const auto inner = weak.lock()) {
            inner->push(std::move(task));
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

std::function<void()> SerialQueue::closer() const
{
    return [weak = std::weak_ptr<Inner>(m_inner)] {
        if (const auto inner = weak.lock()) {
            inner->close();
        }
    };
}

bool SerialQueue::isCurrent() const
{
    std::lock_guard lock(m_inner->mutex);
    return m_inner->jobThread == std::this_thread::get_id();
}

} // namespace typlark::core
