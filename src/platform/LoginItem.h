// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "core/Result.h"

namespace typlark::platform {

// Whether the desktop starts Typlark when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // The sentence says why it could not be turned on or off; turning off
    // what is already off is not a failure.
    virtual core::Result<void, std::string> enable() = 0;
    virtual core::Result<void, std::string> disable() = 0;
};

// The XDG autostart entry <folder>/<appID>.desktop that starts `executable`;
// an empty folder means $XDG_CONFIG_HOME/autostart (~/.config/autostart).
std::unique_ptr<LoginItem> makeXdgAutostartLoginItem(std::string folder, std::string appID, std::string executable);

} // namespace typlark::platform
