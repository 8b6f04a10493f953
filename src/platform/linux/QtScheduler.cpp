// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace typlark::platform {

void QtScheduler::post(Task task)
{
    // A queued call is the thread-safe way in: the event lands in the queue
    // of the thread that owns the context, and goes with the context.
    std::lock_guard lock(m_handoff);
    QMetaObject::invokeMethod(
        &m_context,
        [this, task = std::move(task)] {
            {
                std::lock_guard handedOver(m_handoff);
            }
            task();
        },
        Qt::QueuedConnection);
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
