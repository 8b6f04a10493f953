// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace typlark::app {

// The sounds of the freedesktop sound theme: the ".oga" files (the
// extension compared exactly) in sounds/freedesktop/stereo under each data
// folder, named without the extension, each once, sorted by code point.
// Folders that cannot be read add nothing.
std::vector<std::string> soundThemeNames(const QStringList& dataFolders);
// $XDG_DATA_DIRS (or /usr/local/share and /usr/share when unset).
QStringList systemDataFolders();

} // namespace typlark::app
