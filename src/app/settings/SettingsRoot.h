// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string_view>

#include "app/settings/SettingsPage.h"
#include "app/settings/TyplarkPageGuide.h"
#include "ui/Appearance.h"

class QPropertyAnimation;
class QScrollArea;

namespace typlark::ui {
class Masthead;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class SettingsRail;
class SettingsState;
class TyplarkPageGuide;

// Everything inside the settings window: the rail, and the page of the
// chosen tab with its heading, its scrolling pane and its footer. It
// follows the window's state: a new tab closes the guide and shows the new
// page at its top; a scroll target scrolls to that section and is cleared;
// showingHelp opens the page guide.
class SettingsRoot : public QWidget {
public:
    static constexpr int column = 880;
    static constexpr std::chrono::milliseconds scrollDuration{200};

    SettingsRoot(SettingsState& state, SettingsServices& services, PageRegistry pages, QWidget* parent = nullptr);

    // Told the raw value of the tab shown, when the root comes on screen and
    // at every tab change (the update resume keeps it).
    std::function<void(std::string_view raw)> onTabShown;

    // The tab itself when it has a page, else General.
    SettingsTab shownTab(SettingsTab tab) const;
    std::vector<SettingsTab> tabs() const;

    SettingsPage* page() const { return m_page; }
    SettingsRail* rail() const { return m_rail; }
    QScrollArea* scrollArea() const { return m_scroll; }
    TyplarkPageGuide* guide() const { return m_guide; }
    QString titleShown() const;
    QString summaryShown() const;
    bool scrolling() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tabChanged();
    void scrollTargetChanged();
    void showingHelpChanged(bool showing);
    void buildPage();

    SettingsState& m_state;
    SettingsServices& m_services;
    PageRegistry m_pages;
    SettingsRail* m_rail = nullptr;
    ui::Masthead* m_masthead = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_pageHolder = nullptr;
    SettingsPage* m_page = nullptr;
    ui::TokenLabel* m_summary = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    QPointer<TyplarkPageGuide> m_guide;
    ui::Appearance m_pageAppearance = ui::Appearance::Light;
    SettingsTab m_pageTab = SettingsTab::general;
};

} // namespace typlark::app
