// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/Result.h"

namespace typlark::platform::atspi {

// Why accessibility could not be switched on for other applications.
struct AccessibilitySwitchError {
    std::string detail;

    std::string message() const;
};

// Qt applications expose their widgets over AT-SPI only while the session's
// org.a11y.Status IsEnabled is true; this sets it (running Qt applications
// follow the change). GTK applications expose themselves regardless.
core::Result<void, AccessibilitySwitchError> enableAccessibilityForApplications();

// The current value of IsEnabled; false when it cannot be read.
bool accessibilityEnabledForApplications();

} // namespace typlark::platform::atspi
