// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "platform/FileManager.h"

namespace typlark::platform {

class FakeFileManager final : public FileManager {
public:
    void showItems(const std::vector<std::filesystem::path>& files) override { shown.push_back(files); }

    // Every call's files, oldest first.
    std::vector<std::vector<std::filesystem::path>> shown;
};

} // namespace typlark::platform
