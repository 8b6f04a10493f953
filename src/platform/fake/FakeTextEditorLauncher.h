// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "platform/TextEditorLauncher.h"

namespace typlark::platform {

class FakeTextEditorLauncher final : public TextEditorLauncher {
public:
    bool available() const override { return editor.has_value(); }
    std::optional<std::string> open(const std::filesystem::path& file) override
    {
        opened.push_back(file);
        return editor;
    }

    // The editor that "opens"; none plays a desktop without one.
    std::optional<std::string> editor = "org.example.Editor";
    std::vector<std::filesystem::path> opened;
};

} // namespace typlark::platform
