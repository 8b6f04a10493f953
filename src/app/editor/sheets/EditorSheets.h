// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace typlark::app {

class EditorSheetRegistry;

// Registers a factory for every editor sheet that is built.
void registerEditorSheets(EditorSheetRegistry& registry);

} // namespace typlark::app
