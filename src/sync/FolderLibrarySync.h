// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SnippetStore.h"
#include "sync/FolderSyncEngine.h"
#include "sync/LibraryReconciler.h"
#include "sync/LibrarySyncing.h"
#include "sync/SyncContext.h"

namespace typlark::sync {

// The library engine over a shared folder. What the folder engine reads goes
// through the reconciler into the store; a group saved here is compared with
// its shadow, merged with the folder's version when another machine wrote
// it meanwhile, and written; a local removal becomes a removal marker.
// Each sync folder keeps its shadows in "folder-<key>" under the state
// folder, so choosing another folder starts afresh and choosing the old one
// again finds its state. Main thread only.
class FolderLibrarySync final : public LibrarySyncing, public std::enable_shared_from_this<FolderLibrarySync> {
public:
    static std::shared_ptr<FolderLibrarySync> make(core::SnippetStore& store, std::filesystem::path folder,
                                                   const std::filesystem::path& stateDirectory,
                                                   std::filesystem::path conflictsDirectory, bool watches,
                                                   SyncContext context, FolderSyncEngine::Options engineOptions = {});

    // 64-bit FNV-1a of the folder's normalised path without a trailing "/",
    // in lower-case hexadecimal without leading zeros.
    static std::string key(const std::filesystem::path& folder);

    LibraryReconciler& reconciler() override { return m_reconciler; }
    FolderSyncEngine& engine() { return *m_engine; }
    bool running() const { return m_running; }

    void start(std::function<void(SyncResult)> done) override;
    void stop(std::function<void()> done) override;
    void localSaved(const GroupIDs& ids) override;
    void localRemoved(const GroupIDs& ids) override;
    void syncNow(std::function<void()> done) override;

private:
    FolderLibrarySync(core::SnippetStore& store, std::filesystem::path folder,
                      const std::filesystem::path& stateDirectory, std::filesystem::path conflictsDirectory,
                      bool watches, SyncContext context, FolderSyncEngine::Options engineOptions);

    struct PushPass;
    struct DeletionPass;

    void remote(std::vector<core::SnippetGroup> groups, std::vector<core::Uuid> removed, std::function<void()> done);
    void sendDeletions(std::function<void()> done);
    // None: every group of the library.
    void pushPending(std::optional<GroupIDs> ids, std::function<void()> done);
    bool differsFromShadow(const core::SnippetGroup& group) const;
    core::Date now() const { return m_context.clock->now(); }

    core::SnippetStore& m_store;
    SyncContext m_context;
    LibraryReconciler m_reconciler;
    std::shared_ptr<FolderSyncEngine> m_engine;
    bool m_running = false;
};

} // namespace typlark::sync
