// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>

#include <functional>

#include "app/settings/SyncStatus.h"

namespace typlark::core {
class FlightRecorder;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

class SyncController;

// The application's sync controller as the Sync pane sees it. The
// set-aside files are read from the controller's conflicts folder; keeping
// the other computer's version writes it into the library.
class ControllerSyncStatus : public SyncStatus {
public:
    ControllerSyncStatus(SyncController& controller, core::SnippetStore& store, core::FlightRecorder& recorder,
                         std::function<void()> rebuildMatcher);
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
    QWidget* makeCouchForm(QWidget* parent) override;

private:
    SyncController& m_controller;
    core::SnippetStore& m_store;
    core::FlightRecorder& m_recorder;
    std::function<void()> m_rebuildMatcher;
    std::vector<Conflict> m_conflicts;
    QMetaObject::Connection m_changed;
    std::optional<QString> m_failure;
};

} // namespace typlark::app
