// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <mutex>

#include "core/Scheduler.h"

namespace typlark::platform {

// Runs tasks from the Qt event loop of the thread that owns it; post() from
// any thread.
class QtScheduler final : public core::Scheduler {
public:
    void post(Task task) override;
    core::TaskHandle schedule(std::chrono::milliseconds delay, Task task) override;

private:
    // Held while a task is queued and taken again before it runs: Qt guards
    // its event queue with a lock ThreadSanitizer cannot see (a futex), so
    // without a lock it can see, every task handed between threads is
    // reported as a race on what the task holds.
    std::mutex m_handoff;
    // Dropping the scheduler drops the timers still waiting.
    QObject m_context;
};

} // namespace typlark::platform
