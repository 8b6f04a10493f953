// SPDX-License-Identifier: GPL-3.0-or-later
// Actions on the whole library: restoring a backup, the diagnostic figures,
// the expansion switch and the taskbar switch.
#include "AppController.h"

#include "app/Area.h"
#include "core/SnippetStore.h"
#include "windows/WindowRegistry.h"

namespace typlark::app {

core::Result<void, core::BackupError> AppController::restoreBackup(const core::BackupManager::Backup& backup)
{
    // Pending edits are written out before the backup replaces the files; if that write fails, the
    // restore stops before anything on disk changes and reports restoreFailed with the flush
    // message and the backup's name.
    if (auto flushed = m_store->flush(); !flushed) {
        return core::BackupError(core::BackupError::Code::restoreFailed, flushed.error().message(), backup.name());
    }
    // The group IDs are captured before the restore so the sync area can later compare the old set
    // of groups with the new one.
    core::SnippetStore::GroupIDs before;
    for (const auto& group : m_store->groups()) {
        before.push_back(group.id);
    }
    // The restore receives the running version; on failure its error is passed back unchanged, and
    // the store still holds the library as it was before the restore.
    auto restored = m_backups->restore(backup, version());
    if (!restored) {
        return restored.error();
    }
    // At this point the files on disk have already been replaced, so a load failure is reported as
    // restoreIncomplete, naming both the chosen backup and the one the restore returned.
    if (auto loaded = m_store->load(); !loaded) {
        return core::BackupError(core::BackupError::Code::restoreIncomplete,
                                 "the restored library could not be read (" + loaded.error().message() + ")",
                                 backup.name(), restored.value().name());
    }
    // The matcher is rebuilt from the reloaded snippets; otherwise expansion would keep matching
    // the abbreviations of the library from before the restore.
    rebuildExpansionMatcher();
    // The sync step runs only when a sync area exists, and its after list is read from the
    // reloaded store.
    if (auto* sync = areaAs<SyncArea>(AreaKind::sync)) {
        core::SnippetStore::GroupIDs after;
        for (const auto& group : m_store->groups()) {
            after.push_back(group.id);
        }
        sync->restored(before, after);
    }
    // Appearance and window policy are applied again because the restored settings may change the
    // theme or the taskbar visibility.
    applyAppearance();
    if (m_windows) {
        m_windows->applyPolicy();
    }
    record(core::FlightKind::backup, "restored the backup " + backup.name(),
           {{"groups", static_cast<std::int64_t>(m_store->groups().size())}});
    return {};
}

// Copies the store's counts, the last save error and a few settings into the diagnostic state
// through a single recorder update.
void AppController::updateStoreState()
{
    const auto groups = static_cast<std::int64_t>(m_store->groups().size());
    const auto snippets = static_cast<std::int64_t>(m_store->snippetCount());
    std::optional<std::string> saveError;
    // saveError stays empty when the store reports no save error, which clears any error recorded
    // earlier.
    if (const auto& error = m_store->lastSaveError()) {
        saveError = error->message();
    }
    // settings is a reference captured by the lambda, so its fields are read when the recorder
    // runs the update.
    const core::Settings& settings = m_store->settings();
    m_recorder->update([&](core::DiagnosticState& state) {
        state.groupCount = groups;
        state.snippetCount = snippets;
        state.lastSaveError = saveError;
        state.expansionEnabled = settings.expansionEnabled;
        state.globalPrefix = settings.globalPrefix;
        state.terminators = settings.terminators.word();
    });
}

bool AppController::expansionEnabled() const
{
    return m_store->settings().expansionEnabled;
}

void AppController::setExpansionEnabled(bool value)
{
    // An unchanged value returns early, so no settings write, no flight entry and no menu refresh
    // happen.
    if (value == expansionEnabled()) {
        return;
    }
    m_store->editSettings([value](core::Settings& settings) { settings.expansionEnabled = value; });
    record(core::FlightKind::menu, value ? "expansion turned on" : "expansion turned off");
    // Diagnostics are updated first and the tray menu refreshed second, so the menu shows the new
    // switch state.
    updateStoreState();
    refreshMenuBarState();
}

bool AppController::showInDock() const
{
    return m_store->settings().showInDock;
}

void AppController::setShowInDock(bool value)
{
    // An unchanged value returns early; otherwise the setting is written, recorded and the window
    // policy applied.
    if (value == showInDock()) {
        return;
    }
    m_store->editSettings([value](core::Settings& settings) { settings.showInDock = value; });
    record(core::FlightKind::menu,
           value ? "shown in the taskbar and the app switcher" : "hidden from the taskbar and the app switcher");
    // The new taskbar visibility takes effect only through the window registry; without one, only
    // the setting changes.
    if (m_windows) {
        m_windows->applyPolicy();
    }
}

} // namespace typlark::app
