// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "app/common/SyncStatus.h"
#include "app/settings/SettingsPage.h"
#include "core/Date.h"
#include "core/SyncSettings.h"

namespace typlark::app {

class SettingsSection;

// How the library travels between computers: not at all, through a folder
// another service keeps in step, or through the user's own CouchDB server;
// the live status with "Sync Now", where the folder is, and the snippets
// two computers changed before either had seen the other.
class SyncPane : public SettingsPage {
public:
    SyncPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);

    void refresh() override;

    // Today: the time alone; another day: month, day and time.
    static QString when(core::Date date, core::Date now);
    // "In <group> · set aside <when>", or "In <group>".
    static QString conflictDetail(const SyncStatus::Conflict& conflict, core::Date now);

    // A click on a mode card.
    void chooseCard(core::SyncSettings::Mode mode);
    // The folder chooser, then the plan's confirmation.
    void chooseFolder();
    // Asks before syncing through the folder, then starts.
    void useFolder(const QString& picked);
    void syncNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* modeCard(core::SyncSettings::Mode mode, const QString& symbol, const QString& title, const QString& detail,
                      bool enabled);
    QWidget* statusRow();
    // Why the last switch to CouchDB left sync as it was.
    QWidget* notReadyLine();
    void buildCouchSection();
    void buildFolderSection();
    void buildConflicts();

    QWidget* m_content = nullptr;
    QString m_shownKey;
    bool m_couchAsked = false; // the unavailable CouchDB card was clicked
    core::Subscription m_syncChanged;
};

} // namespace typlark::app
