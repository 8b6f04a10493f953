// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>

#include "platform/AppCatalogue.h"

namespace typlark::platform {

// Installed and running applications as the test sets them.
class FakeAppCatalogue : public AppCatalogue {
public:
    // The map is keyed by application id, so install() with an id already present replaces its
    // entry.
    std::map<std::string, InstalledApp> apps;
    std::vector<RunningApp> runningApps;
    // The count of running() calls, so a test can check how often the catalogue was asked.
    int runningAsked = 0;

    void install(const std::string& id, const std::string& name, const std::string& icon = {})
    {
        // The executable path comes from the id: install("gedit", "Text Editor") stores
        // "/usr/bin/gedit".
        apps[id] = InstalledApp{id, name, icon, "/usr/bin/" + id, false};
    }

    std::optional<InstalledApp> installed(const std::string& id) override
    {
        const auto it = apps.find(id);
        // An unknown id gives none; a found app is returned as a copy of the stored entry.
        return it == apps.end() ? std::nullopt : std::optional<InstalledApp>(it->second);
    }
    std::vector<RunningApp> running() override
    {
        ++runningAsked;
        return runningApps;
    }
};

} // namespace typlark::platform
