// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/KeybindingSettings.h"

namespace typlark::platform {

class FakeKeybindingSettings final : public KeybindingSettings {
public:
    std::string gnomeDump() override { return dump; }

    // Whatever a test stores here comes back unchanged from every gnomeDump() call.
    std::string dump;
};

} // namespace typlark::platform
