// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "core/Signal.h"

namespace typlark::platform {

// The application that has keyboard focus.
struct AppIdentity {
    // The application id: the desktop-file id without ".desktop", else the
    // lower-cased WM_CLASS class.
    std::string id;
    // 0 when the window does not say.
    int pid = 0;
    // The process's executable (/proc/<pid>/exe), empty when unknown.
    std::string executable;
    std::string wmClass;
    std::string title;
    // A terminal emulator (by its desktop entry's category or its WM_CLASS).
    bool terminal = false;

    bool operator==(const AppIdentity&) const = default;
};

class ActiveApp {
public:
    virtual ~ActiveApp() = default;
    virtual std::optional<AppIdentity> frontmost() = 0;

    // Published on the owner's thread when the frontmost application may
    // have changed, so nobody needs to poll frontmost(). A reader that cannot
    // tell never publishes.
    core::Signal<> changed;
};

} // namespace typlark::platform
