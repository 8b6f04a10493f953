// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <thread>

namespace typlark::test {

// Waits for a condition another thread or process makes true, looking every
// few milliseconds (or every `every`, for a condition that is costly to ask),
// up to a deadline; true when it held in time. Tests wait on what they can
// observe this way, never for a fixed time.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds every = std::chrono::milliseconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace typlark::test
