// SPDX-License-Identifier: GPL-3.0-or-later
// The area table: every area built into the application, one line each, in
// quit order (sync stops first; the editor commits its draft before the
// library's final flush). Adding an area: its folder under src/app with its
// own CMakeLists.txt, its header included here and one line below.
#include "app/AreaTable.h"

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
    areas.push_back(makeSyncArea(app));
    areas.push_back(makeImportExportArea(app));
    areas.push_back(makeEditorArea(app));
    areas.push_back(makePaletteArea(app));
    areas.push_back(makeSuggestionsArea(app));
    areas.push_back(makeUpdatesArea(app));
    areas.push_back(makeWelcomeArea(app));
    areas.push_back(makeLogArea(app));
    areas.push_back(makeStatisticsArea(app));
    // The settings window reaches into the areas above: made last, so it is
    // gone before any of them.
    areas.push_back(makeSettingsArea(app));
    return areas;
}

} // namespace typlark::app
