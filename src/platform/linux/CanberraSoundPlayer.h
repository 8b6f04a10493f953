// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/SoundPlayer.h"

namespace typlark::platform {

// The freedesktop sound theme through libcanberra, opened on the first
// sound. Without the library, a sound server or libcanberra's backends every
// sound is silently skipped.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void play(const std::string& name) override;

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace typlark::platform
