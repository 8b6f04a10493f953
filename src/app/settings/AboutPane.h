// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/SettingsPage.h"

namespace typlark::ui {
class Button;
}

namespace typlark::app {

class LibraryRow;
class RestoreSheet;
class SettingsRow;
class UpdatesSection;

// The application and its build, the update settings, where the library
// lives and how it is backed up (with the restore sheet), and what leaves
// this computer.
class AboutPane : public SettingsPage {
public:
    static constexpr const char* productSite = "https://typlark.fernquist.com";
    static constexpr const char* makerSite = "https://fernquist.com";

    AboutPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);

    void refresh() override;

    // "Restore…": the sheet, window-modal; null when there is no backup.
    RestoreSheet* openRestore();

private:
    UpdatesSection* m_updates = nullptr;
    LibraryRow* m_library = nullptr;
    SettingsRow* m_backups = nullptr;
    ui::Button* m_restore = nullptr;
};

} // namespace typlark::app
