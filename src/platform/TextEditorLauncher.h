// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace typlark::platform {

// Opens a file in the desktop's default editor for plain text.
class TextEditorLauncher {
public:
    virtual ~TextEditorLauncher() = default;
    // Whether the desktop names a default editor for plain text.
    virtual bool available() const = 0;
    // Starts the editor on the file (on nothing when the path is empty) and
    // returns its application id (the desktop-file id without ".desktop");
    // none when there is no such editor or it could not be started. Does
    // not wait for its window.
    virtual std::optional<std::string> open(const std::filesystem::path& file) = 0;
};

} // namespace typlark::platform
