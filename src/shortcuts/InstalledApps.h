// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace typlark::shortcuts {

// Installed applications by their desktop entries: an application id is the
// entry's file name without ".desktop".
class InstalledApps {
public:
    // $XDG_DATA_HOME/applications, then those of $XDG_DATA_DIRS.
    static std::vector<std::filesystem::path> standardDirectories();

    explicit InstalledApps(std::vector<std::filesystem::path> directories);

    // The entry's Name, none when no entry has the id (or it is hidden).
    std::optional<std::string> name(const std::string& id) const;

private:
    std::vector<std::filesystem::path> m_directories;
};

} // namespace typlark::shortcuts
