// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

#include "WaitUntil.h"

namespace typlark::test {

// Names the waitUntil that runs this thread's Qt event loop between its
// looks: `waitUntil(runningEvents, condition)`.
struct RunningEvents { };
inline constexpr RunningEvents runningEvents;

// Runs this thread's Qt event loop until the condition holds, up to a
// deadline; true when it held in time. For what arrives through queued
// calls, timers, sockets or D-Bus. A condition that never holds makes it a
// bounded run of the event loop. A benchmark that times the moment the
// condition comes true looks without a pause (`every` 0).
template <typename Condition>
bool waitUntil(RunningEvents, Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20),
               std::chrono::milliseconds every = std::chrono::milliseconds(2))
{
    return waitUntil(
        [&] {
            if (condition()) {
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return false;
        },
        limit, every);
}

} // namespace typlark::test
