// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/SyncWorkers.h"

namespace typlark::sync {

SyncWorkers::~SyncWorkers()
{
    // end() comes first because it closes the queues and sets the cancel flags, and the join waits
    // until the threads have finished their tasks.
    end();
    m_threads.joinAll();
}

void SyncWorkers::adopt(const core::SerialQueue& queue)
{
    keepForEnd(m_closers, queue.closer());
}

void SyncWorkers::atEnd(std::function<void()> task)
{
    keepForEnd(m_atEnd, std::move(task));
}

void SyncWorkers::keepForEnd(std::vector<std::function<void()>>& list, std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_ended) {
            list.push_back(std::move(task));
            return;
        }
    }
    task();
}

std::shared_ptr<std::atomic<bool>> SyncWorkers::cancelFlag()
{
    std::lock_guard lock(m_mutex);
    // A flag made after end() starts out set. Expired entries are pruned on each call, so m_flags
    // only grows with flags that are still held.
    auto flag = std::make_shared<std::atomic<bool>>(m_ended);
    std::erase_if(m_flags, [](const auto& kept) { return kept.expired(); });
    m_flags.push_back(flag);
    return flag;
}

void SyncWorkers::end()
{
    std::vector<std::function<void()>> closers;
    std::vector<std::function<void()>> atEnd;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        for (const auto& kept : m_flags) {
            if (const auto flag = kept.lock()) {
                flag->store(true);
            }
        }
        closers.swap(m_closers);
        atEnd.swap(m_atEnd);
    }
    for (const auto& close : closers) {
        close();
    }
    for (const auto& task : atEnd) {
        task();
    }
}

} // namespace typlark::sync
