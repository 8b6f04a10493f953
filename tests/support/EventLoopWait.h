// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

#include "WaitUntil.h"

namespace typlark::test {

// Runs this thread's Qt event loop until the condition holds, up to a
// deadline; true when it held in time. For what arrives through queued
// calls, timers, sockets or D-Bus. A condition that never holds makes it a
// bounded run of the event loop.
template <typename Condition>
bool waitWithEvents(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return waitUntil(
        [&] {
            if (condition()) {
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return false;
        },
        limit, std::chrono::milliseconds(2));
}

} // namespace typlark::test
