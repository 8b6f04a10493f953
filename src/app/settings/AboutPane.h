// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

#include "app/settings/SettingsPage.h"
#include "core/Settings.h"

namespace typlark::ui {
class Button;
class PathWell;
} // namespace typlark::ui

namespace typlark::app {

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

    // "One file per group, <n> group(s)." and how the library is kept.
    static QString libraryDetail(std::size_t groups, const core::SyncSettings& sync);
    // The group files to select in the file manager: the groups folder's
    // entries ending exactly in ".json", or the folder itself when none.
    static QStringList revealTargets(const std::filesystem::path& groupsFolder);
    void revealLibrary();
    // "Restore…": the sheet, window-modal; null when there is no backup.
    RestoreSheet* openRestore();

private:
    UpdatesSection* m_updates = nullptr;
    SettingsRow* m_library = nullptr;
    ui::PathWell* m_path = nullptr;
    SettingsRow* m_backups = nullptr;
    ui::Button* m_restore = nullptr;
};

} // namespace typlark::app
