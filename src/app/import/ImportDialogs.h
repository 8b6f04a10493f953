// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// The file dialogs of the import and export sheets, all window-modal on the
// sheet and answered later. Non-native, so they behave alike everywhere.
namespace typlark::app::importDialogs {

using Answer = std::function<void(std::optional<std::filesystem::path>)>;

// A file or folder to import. A folder a reader takes (an Espanso folder, a
// .typinatorset, a .textexpander folder) is accepted with the Open button;
// double-clicking any folder still opens it.
void chooseImportFile(QWidget* parent, const std::filesystem::path& espansoFolder, Answer answer);
// A copied Mac home or TextExpander folder.
void chooseTextExpanderFolder(QWidget* parent, Answer answer);
// Where to write an export.
void chooseExportDestination(QWidget* parent, const std::string& proposedName, Answer answer);

} // namespace typlark::app::importDialogs
