// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace typlark::platform {

// Locks the user's session, as the tray's lock-screen row asks.
class ScreenLocker {
public:
    virtual ~ScreenLocker() = default;
    // Asks for the lock and does not wait; nothing happens where the
    // session cannot be locked this way.
    virtual void lock() = 0;
};

} // namespace typlark::platform
