// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "app/sync/ScriptAllowance.h"
#include "core/Snippet.h"
#include "core/Uuid.h"
#include "platform/Keychain.h"
#include "platform/NetworkMonitor.h"

namespace typlark::app {

class SyncController;

// Sync in the application: makes the one sync controller at its start-up
// step, hands the store's saves and removals to the running engine, stops
// sync first at quit, and keeps scripts that arrived through sync from
// running until seen here.
class LibrarySyncArea final : public SyncArea {
public:
    explicit LibrarySyncArea(SyncContext context);
    ~LibrarySyncArea() override;

    void start(std::string_view step) override;
    void quit() override;
    // The Sync page of the settings window.
    void show() override;

    // Null before the "sync" step.
    SyncController* controller() { return m_controller.get(); }
    std::unique_ptr<SyncStatus> makeStatus() override;

    // After the store's own work on a flush.
    void saved(const GroupIDs& ids) override;
    void removed(const GroupIDs& ids) override;
    // A backup replaced the library: its groups count as saved, the groups
    // it no longer holds as removed; then sync restarts.
    void restored(const GroupIDs& before, const GroupIDs& after) override;

    // The sentence an expansion of this snippet's script ends with while it
    // is held; none when the script may run.
    std::optional<std::string> heldScript(const core::Snippet& snippet) const override;
    // The user has seen the snippet here (the editor showed it).
    void seen(const core::Uuid& snippetID) override;

    // The status menu's sync inputs: failed (with its sentence) unless off.
    bool modeOff() const override;
    std::optional<std::string> failedMessage() const override;
    // Snippets set aside by sync, waiting for the user's choice.
    std::size_t setAsideCount() const override;

private:
    SyncContext m_context;
    ScriptAllowance m_scripts;
    std::unique_ptr<platform::Keychain> m_keychain;
    std::unique_ptr<platform::NetworkMonitor> m_network;
    std::unique_ptr<SyncController> m_controller;
};

std::unique_ptr<Area> makeSyncArea(SyncContext context);

} // namespace typlark::app
