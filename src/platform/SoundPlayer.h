// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace typlark::platform {

// Plays the desktop sound theme's sounds by their event name ("message",
// "bell" …); a name the theme lacks plays nothing. GUI thread.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const std::string& name) = 0;
};

} // namespace typlark::platform
