// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <deque>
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
    // Receives one queued call per posted task and runs the oldest.
    class Context final : public QObject {
    public:
        explicit Context(QtScheduler& owner)
            : m_owner(owner)
        {
        }
        void runNext();

    private:
        QtScheduler& m_owner;
    };

    // Posted tasks wait here, under a lock of our own, rather than inside
    // the queued call: Qt guards its event queue with a futex
    // ThreadSanitizer cannot see, so a task carried by the event itself is
    // reported as a race on everything it holds.
    std::mutex m_lock;
    std::deque<Task> m_posted;
    // Dropping the scheduler drops the timers and calls still waiting.
    Context m_context{*this};
};

} // namespace typlark::platform
