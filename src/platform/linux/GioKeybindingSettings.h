// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeybindingSettings.h"

namespace typlark::platform {

// GNOME's keybindings read live through GSettings (GIO).
class GioKeybindingSettings final : public KeybindingSettings {
public:
    std::string gnomeDump() override;
};

} // namespace typlark::platform
