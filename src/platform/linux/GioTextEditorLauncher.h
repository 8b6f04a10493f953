// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/TextEditorLauncher.h"

namespace typlark::platform {

// The default application for text/plain as GIO knows it (mimeapps.list
// and the desktop entries), started with g_app_info_launch.
class GioTextEditorLauncher final : public TextEditorLauncher {
public:
    bool available() const override;
    std::optional<std::string> open(const std::filesystem::path& file) override;
};

} // namespace typlark::platform
