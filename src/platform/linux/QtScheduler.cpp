// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace typlark::platform {

void QtScheduler::post(Task task)
{
    {
        std::lock_guard lock(m_lock);
        m_posted.push_back(std::move(task));
    }
    // A queued call is the thread-safe way in: the event lands in the queue
    // of the thread that owns the context, and goes with the context.
    QMetaObject::invokeMethod(&m_context, &Context::runNext, Qt::QueuedConnection);
}

void QtScheduler::Context::runNext()
{
    Task task;
    {
        std::lock_guard lock(m_owner.m_lock);
        if (m_owner.m_posted.empty()) {
            return;
        }
        task = std::move(m_owner.m_posted.front());
        m_owner.m_posted.pop_front();
    }
    task();
}

core::TaskHandle QtScheduler::schedule(std::chrono::milliseconds delay, Task task)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QTimer::singleShot(delay, Qt::PreciseTimer, &m_context, [cancelled, task = std::move(task)] {
        if (!cancelled->exchange(true)) {
            task();
        }
    });
    return core::TaskHandle(cancelled);
}

} // namespace typlark::platform
