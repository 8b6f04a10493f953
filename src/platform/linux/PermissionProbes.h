// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <X11/Xlib.h>

#include "platform/PermissionProbe.h"
#include "platform/linux/XDisplay.h"

namespace typlark::platform {

// The Linux answers: listening = a RECORD context can be created on the X
// display; typing = the display offers XTEST; accessibility = the AT-SPI bus
// answers and org.a11y.Status IsEnabled is on (granting switches it on).
// Without an X display (a Wayland session without X access) nothing is
// granted and blockedReason() says why.
class LinuxPermissionProbe final : public PermissionProbe {
public:
    LinuxPermissionProbe();

    bool listenPreflight() override;
    bool accessibilityTrusted() override;
    bool postPreflight() override;
    bool canCreateListenTap() override;
    void requestListen() override;
    bool requestAccessibility() override;
    bool requestPost() override;
    bool openPane(Pane pane) override;
    bool hasPane(Pane pane) override;
    std::string blockedReason() override;

private:
    XDisplay m_display;
};

} // namespace typlark::platform
