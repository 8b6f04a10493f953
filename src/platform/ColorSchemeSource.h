// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace typlark::platform {

// The desktop's light or dark preference, as the freedesktop portal's
// org.freedesktop.appearance color-scheme gives it: 0 no preference,
// 1 dark, 2 light; none when the desktop does not say. GUI thread.
class ColorSchemeSource {
public:
    using Handler = std::function<void(std::optional<std::uint32_t> scheme)>;

    virtual ~ColorSchemeSource() = default;
    // Starts following the preference: `changed` hears the present value
    // and every change after it. With `firstAnswer` above zero the present
    // value is waited for that long before this returns (a source still
    // starting reports it later); without it, it comes later in any case.
    // Reports nothing where the desktop offers no such preference.
    virtual void watch(std::chrono::milliseconds firstAnswer, Handler changed) = 0;
};

} // namespace typlark::platform
