// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>

#include "app/common/SyncStatus.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

class SyncController;

// The application's sync controller as the Sync pane sees it. The
// set-aside files are the controller's list; keeping the other computer's
// version is the controller's too.
class ControllerSyncStatus : public SyncStatus {
public:
    ControllerSyncStatus(SyncController& controller, core::SnippetStore& store);
    ~ControllerSyncStatus() override;

    State state() const override;
    bool working() const override;
    std::vector<Conflict> conflicts() const override { return m_conflicts; }
    void refreshConflicts() override;
    void setMode(core::SyncSettings::Mode mode) override;
    void choose(const std::filesystem::path& folder) override;
    void syncNow() override;
    core::Result<void, QString> retire(const Conflict& conflict) override;
    void useSetAside(const Conflict& conflict) override;
    // CouchDB can be chosen once a server address is set.
    bool couchReady() const override;
    bool notReadyNote() const override;
    QWidget* makeCouchForm(QWidget* parent) override;

private:
    void takeConflicts();

    SyncController& m_controller;
    core::SnippetStore& m_store;
    std::vector<Conflict> m_conflicts;
    QMetaObject::Connection m_changed;
    std::optional<QString> m_failure;
};

} // namespace typlark::app
