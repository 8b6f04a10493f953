// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/SerialQueue.h"
#include "core/SnippetStore.h"
#include "sync/LibraryReconciler.h"
#include "sync/LibrarySyncing.h"
#include "sync/SyncContext.h"
#include "sync/couch/CloudSyncEngine.h"
#include "sync/couch/CloudSyncError.h"
#include "sync/couch/CouchAccount.h"

namespace typlark::sync::couch {

// The library engine over a CouchDB database: one document per group
// (GroupRecord), received changes applied through the reconciler, and its
// bookkeeping in a state folder of its own ("couchdb" for the library's
// database, "couchdb-<rest>" for others): `engine.json` (the engine's
// EngineState), `records/<UUID>.fields` (the `_id` and `_rev` last known),
// and the shadows. Main thread only.
class CloudLibrarySync final : public LibrarySyncing, public std::enable_shared_from_this<CloudLibrarySync> {
public:
    // The readiness answer: whether the library's database can be used.
    struct Readiness {
        enum class Kind { unknown, ready, notReady };
        Kind kind = Kind::unknown;
        std::string reason; // for unknown
        bool operator==(const Readiness&) const = default;
    };

    static std::shared_ptr<CloudLibrarySync> make(core::SnippetStore& store,
                                                  const std::filesystem::path& stateDirectory,
                                                  std::filesystem::path conflictsDirectory, std::string database,
                                                  CouchAccount account, bool automaticSync, SyncContext context);
    ~CloudLibrarySync() override;

    LibraryReconciler& reconciler() override { return m_reconciler; }
    const std::filesystem::path& directory() const { return m_directory; }
    const std::string& database() const { return m_database; }
    bool running() const { return m_engine != nullptr; }
    CloudSyncEngine* engine() { return m_engine.get(); }

    void start(std::function<void(SyncResult)> done) override;
    void stop(std::function<void()> done) override;
    void localSaved(const GroupIDs& ids) override;
    void localRemoved(const GroupIDs& ids) override;
    void syncNow(std::function<void()> done) override;
    void networkChanged() override;
    void forgetState();

    // How long a start waits before asking an unreachable server again:
    // doubling from the first to the last.
    static constexpr std::chrono::milliseconds firstBackoff{2000};
    static constexpr std::chrono::milliseconds maxBackoff{300000};

    // Deletes this engine's database (never the library's own one).
    void deleteDatabaseForSelfTest(std::function<void(std::optional<CloudError>)> done);

    // Asks on a job of `workers`; `done` runs on the main thread.
    static void readiness(const CouchAccount& account, const std::string& database, SyncWorkers& workers,
                          std::shared_ptr<MainThread> main, std::function<void(Readiness)> done);

    static std::string code(const CloudError& error) { return error.logText(); }
    static std::string describe(const CloudError& error);

    // The state folder's file of a group's last known `_id` and `_rev`.
    std::filesystem::path systemFieldsFile(const std::string& id) const;

private:
    CloudLibrarySync(core::SnippetStore& store, const std::filesystem::path& stateDirectory,
                     std::filesystem::path conflictsDirectory, std::string database, CouchAccount account,
                     bool automaticSync, SyncContext context);

    void checkAccount();
    void waitForServer(const CloudError& error);
    void begin(std::function<void(SyncResult)> done);
    void firstRound(bool restored, std::function<void(SyncResult)> done);
    void queuePending();
    void finishFirstFetch();
    void handleFetched(std::vector<CouchDocument> modified, std::vector<std::string> deleted);
    void handleZoneDeleted();
    void handleSent(const CloudSyncEngine::SentChanges& sent);
    CloudSyncEngine::Batch batch(const std::vector<PendingChange>& candidates);
    void saveState(const EngineState& state);
    void saveSystemFields(const CouchDocument& doc);
    std::string readRevision(const std::string& id) const;
    void requeue(const std::string& id);
    core::Date now() const { return m_context.clock->now(); }

    core::SnippetStore& m_store;
    SyncContext m_context;
    std::string m_database;
    CouchAccount m_account;
    bool m_automatic;
    std::filesystem::path m_directory;
    LibraryReconciler m_reconciler;
    std::shared_ptr<CloudSyncEngine> m_engine;
    core::SerialQueue m_worker;
    bool m_awaitingFirstFetch = false;
    // Between start() and stop(), whether or not the server has answered.
    bool m_started = false;
    bool m_checking = false;
    // Completions waiting for the account check and the first round.
    std::vector<std::function<void(SyncResult)>> m_startWaiters;
    core::TaskHandle m_retry;
    std::chrono::milliseconds m_backoff{0};
};

} // namespace typlark::sync::couch
