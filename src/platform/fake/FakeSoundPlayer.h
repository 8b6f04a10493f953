// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/SoundPlayer.h"

namespace typlark::platform {

// Notes the sounds asked for, in order.
class FakeSoundPlayer final : public SoundPlayer {
public:
    void play(const std::string& name) override { played.push_back(name); }

    std::vector<std::string> played;
};

} // namespace typlark::platform
