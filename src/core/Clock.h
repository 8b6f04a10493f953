// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include "Date.h"

namespace typlark::core {

// Wall-clock time and a monotonic uptime, behind an interface so tests can
// drive time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    virtual std::chrono::steady_clock::time_point uptime() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override { return currentDate(); }
    std::chrono::steady_clock::time_point uptime() const override { return std::chrono::steady_clock::now(); }
};

} // namespace typlark::core
