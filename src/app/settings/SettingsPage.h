// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>
#include <map>

#include "app/common/SettingsTab.h"
#include "app/settings/SettingsServices.h"

class QVBoxLayout;

namespace typlark::app {

class SavedToast;
class SettingsSection;

// One page of the settings window: a column of sections. A page is built
// anew each time its tab is chosen, and redraws what it shows from the
// library's settings whenever they change.
class SettingsPage : public QWidget {
public:
    SettingsPage(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Re-reads the settings and anything else the page shows.
    virtual void refresh() { }

    // The section (or other part) with that identity, if the page has one.
    QWidget* part(const QString& identity) const;

protected:
    void showEvent(QShowEvent* event) override;
    // Adds a section (or banner) to the column, 18 apart.
    void addPart(QWidget* part);
    // Makes every layout of the page measure again, after lines came, went
    // or were rebuilt.
    void relayout();
    SettingsServices& services() { return m_services; }
    SavedToast& toast() { return m_toast; }

private:
    SettingsServices& m_services;
    SavedToast& m_toast;
    QVBoxLayout* m_column;
    int m_storeObserver = 0;
};

// Builds the page of a tab.
using PageFactory = std::function<SettingsPage*(SettingsServices&, SavedToast&, QWidget* parent)>;
// The pages the window can show, by tab; the rail lists them in tab order.
using PageRegistry = std::map<SettingsTab, PageFactory>;

} // namespace typlark::app
