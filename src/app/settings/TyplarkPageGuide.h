// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>

#include "app/common/SettingsTab.h"
#include "app/windows/LinkedText.h"

namespace typlark::app {

// The page guide: a sheet over the settings window with the page's title,
// how to use it, and links to related pages. Done, Escape and Ctrl+. close
// it; a related link switches the page and closes it.
class TyplarkPageGuide : public QDialog {
public:
    static constexpr int guideWidth = 550;

    TyplarkPageGuide(SettingsTab tab, std::function<void(SettingsTab)> onNavigate, InAppLinkHandler links,
                     QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }

private:
    SettingsTab m_tab;
};

} // namespace typlark::app
