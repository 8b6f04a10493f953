// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

namespace typlark::platform {

// Shows files in the desktop's file manager ("Show in Files"). GUI thread.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the files selected in their folder; without a file manager that
    // can select them, opens the first one's folder instead. Never waits.
    virtual void showItems(const std::vector<std::filesystem::path>& files) = 0;
};

} // namespace typlark::platform
