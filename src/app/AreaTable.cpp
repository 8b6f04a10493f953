// SPDX-License-Identifier: GPL-3.0-or-later
// The area table: every area built into the application, one line each, in
// quit order (sync stops first; the editor commits its draft before the
// library's final flush). Adding an area: its folder under src/app with its
// own CMakeLists.txt, its header included here and one line below.
#include "app/AreaTable.h"

#include "app/AppController.h"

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

std::vector<std::unique_ptr<Area>> makeAreas(AppController& app)
{
    std::vector<std::unique_ptr<Area>> areas;
    areas.push_back(makeSyncArea(app.syncContext()));
    areas.push_back(makeImportExportArea(app.importContext()));
    areas.push_back(makeEditorArea(app.editorContext()));
    areas.push_back(makePaletteArea(app.paletteContext()));
    areas.push_back(makeSuggestionsArea(app.suggestionsContext()));
    areas.push_back(makeUpdatesArea(app.updatesContext()));
    areas.push_back(makeWelcomeArea(app.welcomeContext()));
    areas.push_back(makeLogArea(app.recordWindowContext()));
    areas.push_back(makeStatisticsArea(app.recordWindowContext()));
    // The settings window reaches into the areas above: made last, so it is
    // gone before any of them.
    areas.push_back(makeSettingsArea(app.settingsContext()));
    return areas;
}

} // namespace typlark::app
