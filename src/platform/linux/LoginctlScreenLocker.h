// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScreenLocker.h"

namespace typlark::platform {

// `loginctl lock-session`: logind asks the session's locker to lock.
class LoginctlScreenLocker final : public ScreenLocker {
public:
    void lock() override;
};

} // namespace typlark::platform
