// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace typlark::sync {

// When a folder watcher calls back: once per burst of events, a fixed delay
// after its last event (every event starts the wait again), and at every
// poll tick when no burst came first. Pure timing on a steady clock.
class WatchSchedule {
public:
    using Clock = std::chrono::steady_clock;

    WatchSchedule(std::chrono::milliseconds coalesce, std::chrono::milliseconds poll)
        : m_coalesce(coalesce)
        , m_poll(poll)
    {
    }

    void begin(Clock::time_point now) { m_nextPoll = now + m_poll; }
    void event(Clock::time_point now)
    {
        m_burstEnd = now + m_coalesce;
        m_inBurst = true;
    }
    // True when the callback is due now; the poll tick then starts over.
    bool due(Clock::time_point now)
    {
        const bool burst = m_inBurst && m_burstEnd <= now;
        if (!burst && now < m_nextPoll) {
            return false;
        }
        m_inBurst = false;
        m_nextPoll = now + m_poll;
        return true;
    }
    // How long to sleep before due() can become true.
    std::chrono::milliseconds wait(Clock::time_point now) const
    {
        auto until = m_nextPoll;
        if (m_inBurst && m_burstEnd < until) {
            until = m_burstEnd;
        }
        if (until <= now) {
            return std::chrono::milliseconds(0);
        }
        return std::chrono::ceil<std::chrono::milliseconds>(until - now);
    }
    std::chrono::milliseconds poll() const { return m_poll; }

private:
    std::chrono::milliseconds m_coalesce;
    std::chrono::milliseconds m_poll;
    Clock::time_point m_nextPoll{};
    Clock::time_point m_burstEnd{};
    bool m_inBurst = false;
};

} // namespace typlark::sync
