// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/AppCatalogue.h"
#include "platform/linux/DesktopEntries.h"

namespace typlark::platform {

// Installed applications from their desktop entries (GIO's
// GDesktopAppInfo, which follows $XDG_DATA_HOME and $XDG_DATA_DIRS and the
// user's language); running ones from the X server: the window manager's
// _NET_CLIENT_LIST, or, with no window manager keeping one, the root
// window's mapped children; each window's WM_CLASS, _GTK_APPLICATION_ID
// and _NET_WM_PID, mapped to an id with the desktop entries. Its own X
// connection, opened on first use.
class DesktopAppCatalogue final : public AppCatalogue {
public:
    // display: as XOpenDisplay takes it (null: $DISPLAY).
    DesktopAppCatalogue(const char* display, DesktopEntries entries);
    ~DesktopAppCatalogue() override;
    DesktopAppCatalogue(const DesktopAppCatalogue&) = delete;
    DesktopAppCatalogue& operator=(const DesktopAppCatalogue&) = delete;

    std::optional<InstalledApp> installed(const std::string& id) override;
    std::vector<RunningApp> running() override;

private:
    struct Connection;
    std::string m_display;
    bool m_hasDisplay;
    std::unique_ptr<Connection> m_connection;
    DesktopEntries m_entries;
};

} // namespace typlark::platform
