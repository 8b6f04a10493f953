// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace typlark::platform {
class FileChooser;
}

// The file choosers of the import and export sheets: the desktop's own
// when it has one (`chooser`), else Qt's, window-modal on the sheet; all
// answered later.
namespace typlark::app::importDialogs {

using Answer = std::function<void(std::optional<std::filesystem::path>)>;

// A file or folder to import. In Qt's chooser a folder a reader takes (an
// Espanso folder, a .typinatorset, a .textexpander folder) is accepted with
// the Open button; double-clicking any folder still opens it. The
// desktop's chooser picks files: one no reader takes, inside a bundle a
// reader takes (a .typinatorset, a .textexpander folder), answers that
// bundle.
void chooseImportFile(platform::FileChooser* chooser, QWidget* parent, const std::filesystem::path& espansoFolder,
                      Answer answer);
// A copied Mac home or TextExpander folder.
void chooseTextExpanderFolder(platform::FileChooser* chooser, QWidget* parent, Answer answer);
// Where to write an export.
void chooseExportDestination(platform::FileChooser* chooser, QWidget* parent, const std::string& proposedName,
                             Answer answer);

} // namespace typlark::app::importDialogs
