// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace typlark::sync::couch {

// The long poll's wait between attempts: it sleeps until its time is up or
// someone who changed what it waits on (stopped, cancelled, woken) says so,
// without polling a clock in small sleeps.
class PollPause {
public:
    // Waits up to `length`, or until `done()` holds; `done` is checked again
    // after every nudge.
    template <typename Done> void wait(std::chrono::milliseconds length, Done done)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, length, done);
    }

    // After a flag `done` reads was set: wakes a wait to check it again.
    void nudge()
    {
        {
            // Taken so a wait between its check and its sleep cannot miss this.
            std::lock_guard lock(m_mutex);
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace typlark::sync::couch
