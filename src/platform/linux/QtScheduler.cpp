// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtScheduler.h"

#include <QTimer>

namespace typlark::platform {

void QtScheduler::post(Task task)
{
    schedule(std::chrono::milliseconds(0), std::move(task));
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
