// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include "platform/FileManager.h"

namespace typlark::platform {

// org.freedesktop.FileManager1 ShowItems on the session bus; the folder
// opens through the desktop's URL handler when no file manager answers
// within `timeout` (or there is no bus).
class DBusFileManager final : public FileManager {
public:
    // Long enough for a file manager the bus starts on demand to answer.
    static constexpr std::chrono::milliseconds defaultTimeout{10'000};

    explicit DBusFileManager(std::chrono::milliseconds timeout = defaultTimeout);
    void showItems(const std::vector<std::filesystem::path>& files) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace typlark::platform
