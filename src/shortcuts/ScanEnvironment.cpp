// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <memory>

#include "InstalledApps.h"
#include "ShortcutScanner.h"

namespace typlark::shortcuts {

// If HOME is unset or empty, "/" is used. If XDG_CONFIG_HOME is unset or empty, <home>/.config is
// used. An unset desktop becomes "".
ScanEnvironment ScanEnvironment::current()
{
    ScanEnvironment out;
    const char* home = std::getenv("HOME");
    out.home = home && *home ? home : "/";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    out.configHome = config && *config ? std::filesystem::path(config) : out.home / ".config";
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    out.currentDesktop = desktop ? desktop : "";
    // The lambda holds a shared pointer, so the installed-app list stays alive as long as any copy
    // of appName exists.
    auto apps = std::make_shared<InstalledApps>(InstalledApps::standardDirectories());
    out.appName = [apps](const std::string& id) { return apps->name(id); };
    return out;
}

} // namespace typlark::shortcuts
