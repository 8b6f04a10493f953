// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ActiveApp.h"

namespace typlark::platform {

// The frontmost application is whatever the test sets.
class FakeActiveApp final : public ActiveApp {
public:
    std::optional<AppIdentity> frontmost() override { return current; }

    std::optional<AppIdentity> current;
};

} // namespace typlark::platform
