// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

#include "platform/ColorSchemeSource.h"

namespace typlark::platform {

// Reports what the test says, when it says it.
class FakeColorSchemeSource final : public ColorSchemeSource {
public:
    void watch(std::chrono::milliseconds firstAnswer, Handler changed) override
    {
        waited = firstAnswer;
        m_changed = std::move(changed);
    }

    void report(std::optional<std::uint32_t> scheme)
    {
        if (m_changed) {
            m_changed(scheme);
        }
    }

    // What the last watch() was told to wait; negative before one.
    std::chrono::milliseconds waited{-1};

private:
    Handler m_changed;
};

} // namespace typlark::platform
