// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/sheets/EditorSheets.h"

#include "app/editor/EditorSheetRegistry.h"

namespace typlark::app {

void registerEditorSheets(EditorSheetRegistry& registry)
{
    // Each sheet adds its line here: registry.add(EditorSheetCase::…, factory).
    (void)registry;
}

} // namespace typlark::app
