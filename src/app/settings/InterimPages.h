// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/SettingsPage.h"

namespace typlark::app {

class ExpansionLogSection;
class UpdatesSection;

// The Expansion page while it holds only the log's card.
class ExpansionLogPage : public SettingsPage {
public:
    ExpansionLogPage(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    void refresh() override;
    ExpansionLogSection* log() const { return m_log; }

private:
    ExpansionLogSection* m_log;
};

// The About page while it holds only the update controls.
class UpdatesPage : public SettingsPage {
public:
    UpdatesPage(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    void refresh() override;
    UpdatesSection* updates() const { return m_updates; }

private:
    UpdatesSection* m_updates;
};

// The pages this build has, by tab. Tabs without a page stay out of the
// rail, and a request for one opens General.
PageRegistry standardPages();

} // namespace typlark::app
