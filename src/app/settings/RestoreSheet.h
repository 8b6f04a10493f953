// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

#include "core/BackupManager.h"
#include "core/Result.h"

class QVBoxLayout;

namespace typlark::ui {
class Button;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

// Picks one of the library's backups and puts it in place of the library,
// after a confirmation. A window-modal sheet: Escape cancels, and Return
// never restores (no button is the default). A failed restore keeps the
// sheet open with the restore's own sentence; a completed one closes it.
class RestoreSheet : public QDialog {
public:
    using Backup = core::BackupManager::Backup;
    struct Hooks {
        std::function<std::vector<Backup>()> backups;
        std::function<core::Result<void, core::BackupError>(const Backup&)> restore;
        // Asks "Replace your library with this backup?"; true to go on. A
        // message box when empty.
        std::function<bool(QWidget* over)> confirm;
    };

    RestoreSheet(Hooks hooks, QWidget* parent = nullptr);

    // The caption of a backup's reason.
    static QString reasonLabel(const std::string& reason);
    // The row's date: weekday, month, day, hour and minutes in this locale.
    static QString dateText(core::Date date);

    void choose(const Backup& backup);
    // "Restore…": confirms, then restores.
    void requestRestore();
    const std::optional<Backup>& chosen() const { return m_chosen; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::vector<Backup>& listed() const { return m_backups; }

private:
    void rebuildRows();

    Hooks m_hooks;
    std::vector<Backup> m_backups;
    std::optional<Backup> m_chosen;
    std::optional<QString> m_failure;
    QVBoxLayout* m_rows;
    ui::TokenLabel* m_failureText;
    ui::Button* m_restore;
};

} // namespace typlark::app
