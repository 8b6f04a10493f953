// SPDX-License-Identifier: GPL-3.0-or-later
// The area table: every area built into the application, one line each, in
// quit order (sync stops first; the editor commits its draft before the
// library's final flush). Adding an area: its folder under src/app with its
// own CMakeLists.txt, its header included here and one line below.
#include "Area.h"

#include <vector>

#include "editor/SnippetEditorArea.h"
#include "import/ImportExportSheets.h"
#include "log/LogArea.h"
#include "palette/SearchPaletteArea.h"
#include "settings/SettingsWindowArea.h"
#include "statistics/StatisticsArea.h"
#include "suggestions/SuggestionsWindowArea.h"
#include "sync/LibrarySyncArea.h"
#include "updates/UpdateCenter.h"
#include "welcome/WelcomeWindowArea.h"

namespace typlark::app {

std::span<const AreaEntry> areaTable()
{
    static const std::vector<AreaEntry> table{
        {AreaKind::sync, &makeSyncArea},
        {AreaKind::importExport, &makeImportExportArea},
        {AreaKind::editor, &makeEditorArea},
        {AreaKind::palette, &makePaletteArea},
        {AreaKind::suggestions, &makeSuggestionsArea},
        {AreaKind::updates, &makeUpdatesArea},
        {AreaKind::welcome, &makeWelcomeArea},
        {AreaKind::log, &makeLogArea},
        {AreaKind::statistics, &makeStatisticsArea},
        // The settings window reaches into the areas above: made last, so it
        // is gone before any of them.
        {AreaKind::settings, &makeSettingsArea},
    };
    return table;
}

} // namespace typlark::app
