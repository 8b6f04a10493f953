// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace typlark::platform {

// The desktop's answers about the three things expansion needs: listening to
// keys, reading and replacing text in other applications, and typing keys.
// Every call answers at once on the calling thread.
class PermissionProbe {
public:
    enum class Pane { inputMonitoring, accessibility };

    virtual ~PermissionProbe() = default;

    // Listening is possible now (no prompt, no side effect).
    virtual bool listenPreflight() = 0;
    // Other applications' text can be read and replaced now.
    virtual bool accessibilityTrusted() = 0;
    // Synthetic key events can be posted now.
    virtual bool postPreflight() = 0;
    // Tries a throwaway listener that is released at once.
    virtual bool canCreateListenTap() = 0;

    // Asks for each permission; the answers are informational.
    virtual void requestListen() = 0;
    virtual bool requestAccessibility() = 0;
    virtual bool requestPost() = 0;

    // Opens the desktop's settings where the permission is granted; false
    // when this desktop has no such place.
    virtual bool openPane(Pane pane) = 0;
    // Whether this desktop has such a place at all (nothing is opened).
    virtual bool hasPane(Pane pane) = 0;

    // One sentence saying why nothing can be granted in this session (a
    // Wayland session without an X display), or empty.
    virtual std::string blockedReason() = 0;
};

} // namespace typlark::platform
