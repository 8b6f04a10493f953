// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace typlark::platform {

// One entry of a chooser's file type menu: "Snippet files" with the
// patterns "*.csv", "*.json"…
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

// What the user is asked to choose.
struct FileRequest {
    enum class Kind { openFile, openFolder, save };

    Kind kind = Kind::openFile;
    std::string title;
    // The accept button's word ("Open", "Export"); the chooser's own when
    // empty.
    std::string acceptLabel;
    // Where the chooser starts; its own choice when empty.
    std::filesystem::path folder;
    // The name a save starts with.
    std::string proposedName;
    std::vector<FileFilter> filters;
    // The X11 window the chooser belongs to (it stays in front of it); 0
    // for none.
    std::uint64_t parentWindow = 0;
};

struct FileChoice {
    enum class Outcome {
        chosen,
        cancelled,
        // The desktop offers no chooser of its own: the caller shows one.
        unavailable,
    };

    Outcome outcome = Outcome::cancelled;
    std::filesystem::path path;
};

// The desktop's own file chooser (the one its other applications show).
class FileChooser {
public:
    using Done = std::function<void(FileChoice)>;

    virtual ~FileChooser() = default;
    // Shows the chooser and returns at once; `done` runs once, later, on the
    // caller's thread, with the outcome.
    virtual void choose(const FileRequest& request, Done done) = 0;
};

} // namespace typlark::platform
