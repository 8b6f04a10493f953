// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <future>

#include "EventLoopWait.h"
#include "app/SecureInputMonitor.h"

namespace typlark::test {

// One sample on a thread of its own while this thread runs the event loop,
// as the monitor takes them.
inline app::SecureInputSample sampleOffThread(app::SecureInputSource& source)
{
    auto pending = std::async(std::launch::async, [&source] { return source.sample(); });
    waitUntil(runningEvents,
              [&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return pending.get();
}

} // namespace typlark::test
