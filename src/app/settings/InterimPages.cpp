// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/InterimPages.h"

#include "app/settings/AdvancedPane.h"
#include "app/settings/AppearancePane.h"
#include "app/settings/ExpansionLogSection.h"
#include "app/settings/GeneralPane.h"
#include "app/settings/SuggestionsPane.h"
#include "app/settings/UpdatesSection.h"

namespace typlark::app {

// The page is nothing but the log section. refresh() passes straight through to it.
ExpansionLogPage::ExpansionLogPage(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
    , m_log(new ExpansionLogSection(services, toast, this))
{
    addPart(m_log);
}

void ExpansionLogPage::refresh()
{
    m_log->refresh();
}

UpdatesPage::UpdatesPage(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
    , m_updates(new UpdatesSection(services, toast, this))
{
    addPart(m_updates);
}

void UpdatesPage::refresh()
{
    m_updates->refresh();
}

namespace {

// Turns any page type that has the (services, toast, parent) constructor into a PageFactory that
// builds a new page each time it is called.
template <typename Page> PageFactory factory()
{
    return [](SettingsServices& services, SavedToast& toast, QWidget* parent) -> SettingsPage* {
        return new Page(services, toast, parent);
    };
}

} // namespace

// Each tab maps to one factory. Expansion is served by the log-only page, and About by the
// updates-only page.
PageRegistry standardPages()
{
    return {
        {SettingsTab::general, factory<GeneralPane>()},       {SettingsTab::expansion, factory<ExpansionLogPage>()},
        {SettingsTab::appearance, factory<AppearancePane>()}, {SettingsTab::suggestions, factory<SuggestionsPane>()},
        {SettingsTab::advanced, factory<AdvancedPane>()},     {SettingsTab::about, factory<UpdatesPage>()},
    };
}

} // namespace typlark::app
