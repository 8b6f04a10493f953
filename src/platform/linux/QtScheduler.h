// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "core/Scheduler.h"

namespace typlark::platform {

// Runs tasks from the Qt event loop of the thread that owns it; post() from
// any thread.
class QtScheduler final : public core::Scheduler {
public:
    void post(Task task) override;
    core::TaskHandle schedule(std::chrono::milliseconds delay, Task task) override;

private:
    // Dropping the scheduler drops the timers still waiting.
    QObject m_context;
};

} // namespace typlark::platform
