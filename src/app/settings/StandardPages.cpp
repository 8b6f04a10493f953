// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/StandardPages.h"

#include "app/settings/AboutPane.h"
#include "app/settings/AdvancedPane.h"
#include "app/settings/AppearancePane.h"
#include "app/settings/AppsPane.h"
#include "app/settings/ExpansionPane.h"
#include "app/settings/GeneralPane.h"
#include "app/settings/PermissionsPane.h"
#include "app/settings/SuggestionsPane.h"
#include "app/settings/SyncPane.h"

namespace typlark::app {

namespace {

// Each factory is a captureless lambda that constructs Page with the services, the toast and the
// parent. The new page belongs to that parent when one is given.
template <typename Page> PageFactory factory()
{
    return [](SettingsServices& services, SavedToast& toast, QWidget* parent) -> SettingsPage* {
        return new Page(services, toast, parent);
    };
}

} // namespace

PageRegistry standardPages()
{
    // Nine tabs are mapped, each to its own pane type. A tab left out of this list has no factory
    // to call.
    return {
        {SettingsTab::general, factory<GeneralPane>()},
        {SettingsTab::expansion, factory<ExpansionPane>()},
        {SettingsTab::appearance, factory<AppearancePane>()},
        {SettingsTab::apps, factory<AppsPane>()},
        {SettingsTab::suggestions, factory<SuggestionsPane>()},
        {SettingsTab::permissions, factory<PermissionsPane>()},
        {SettingsTab::sync, factory<SyncPane>()},
        {SettingsTab::advanced, factory<AdvancedPane>()},
        {SettingsTab::about, factory<AboutPane>()},
    };
}

} // namespace typlark::app
