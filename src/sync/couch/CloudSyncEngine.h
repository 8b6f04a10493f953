// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Scheduler.h"
#include "core/SerialQueue.h"
#include "sync/MainThread.h"
#include "sync/SyncWorkers.h"
#include "sync/couch/CouchServer.h"
#include "sync/couch/EngineState.h"
#include "sync/couch/PollPause.h"

namespace typlark::sync::couch {

// The transport under the CouchDB library engine: it keeps the pending
// changes and the change token (its EngineState), fetches what changed in
// the database, sends batches the owner builds, and tells the owner what
// happened through its events. Requests run on a worker thread (a queue on
// the workers it is given, which also cancel them at their end); events,
// batch requests and completions come back on the main thread. With
// automatic sync it sends 1 s after the last queued change, long-polls the
// changes feed on a second worker, and retries failures that may pass
// (network, 429, 503) after Retry-After or a backoff of 2 s doubling to
// 5 min.
class CloudSyncEngine : public std::enable_shared_from_this<CloudSyncEngine> {
public:
    using Done = std::function<void(std::optional<CloudError>)>;

    struct Batch {
        std::vector<CouchDocument> documents; // saves, and deletions (`deleted`)
        std::vector<PendingChange> changes; // what the documents stand for
        std::vector<PendingChange> dropped; // to leave the pending list unsent
    };

    struct SentChanges {
        std::vector<CouchDocument> saved; // as sent, with the new revision
        std::vector<std::string> deleted;
        std::vector<std::pair<std::string, CloudError>> failedSaves;
        std::vector<std::pair<std::string, CloudError>> failedDeletes;
    };

    // The owner's side; each is called on the main thread while running.
    struct Delegate {
        std::function<void(const EngineState&)> stateUpdate;
        std::function<void(std::vector<CouchDocument> modified, std::vector<std::string> deleted)> fetched;
        std::function<void()> zoneDeleted;
        std::function<void(const CloudError&)> zoneSaveFailed;
        std::function<void(const SentChanges&)> sent;
        std::function<void()> willFetch;
        std::function<void()> didFetch;
        std::function<void()> willSend;
        // The next batch from these candidates (in order); an empty batch
        // ends the send.
        std::function<Batch(const std::vector<PendingChange>& candidates)> nextBatch;
    };

    struct Options {
        bool automatic = true;
        std::chrono::milliseconds sendDelay{1000};
        std::chrono::milliseconds firstBackoff{2000};
        std::chrono::milliseconds maxBackoff{300000};
        std::size_t pageSize = 100;
    };

    static std::shared_ptr<CloudSyncEngine> make(std::string base, std::shared_ptr<HttpTransport> transport,
                                                 EngineState state, std::shared_ptr<MainThread> main,
                                                 SyncWorkers& workers, Options options);
    ~CloudSyncEngine();

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    // Starts the long poll (automatic sync).
    void start();
    // Cancels what is in flight; `done` runs on the main thread once the
    // workers are idle. Nothing reaches the delegate afterwards.
    void cancelOperations(std::function<void()> done);
    bool running() const { return m_running; }

    const EngineState& state() const { return m_state; }
    const std::vector<PendingChange>& pending() const { return m_state.pending; }
    void addPending(const std::vector<PendingChange>& changes);
    void removePending(const std::vector<PendingChange>& changes);
    void addSaveZone();

    void fetchChanges(Done done);
    void sendChanges(Done done);
    // The network changed: a retry waiting out its backoff runs now, the
    // backoff starts over, and the long poll stops pausing.
    void retryNow();

    CouchServer& server() { return *m_server; }
    const std::string& database() const { return m_state.database; }

private:
    CloudSyncEngine(std::string base, std::shared_ptr<HttpTransport> transport, EngineState state,
                    std::shared_ptr<MainThread> main, SyncWorkers& workers, Options options);

    struct SendPass;
    void dropWaiters();
    void stateChanged();
    void finishFetch(std::optional<CloudError> error);
    void finishSend(std::optional<CloudError> error);
    void scheduleSend(std::chrono::milliseconds delay);
    void afterFailure(const CloudError& error);
    void retry();
    void poll();
    // Puts changes back without planning a send; whether any was new.
    bool keepPending(const std::vector<PendingChange>& changes);
    // On a worker: makes the database the state asks for. The delegate hears
    // of a failure, and of a database made anew when `hadToken` says we had
    // synced with it before (it was deleted); the state of a success (posted
    // to the main thread).
    static std::optional<CloudError> saveZone(const std::shared_ptr<CloudSyncEngine>& self, CouchServer& server,
                                              MainThread& main, const std::string& db, bool hadToken, bool& fresh);

    std::shared_ptr<CouchServer> m_server;
    std::shared_ptr<CouchServer> m_pollServer;
    EngineState m_state;
    std::shared_ptr<MainThread> m_main;
    Options m_options;
    Delegate m_delegate;
    core::SerialQueue m_worker;
    core::SerialQueue m_poller;
    bool m_running = true;
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    // Set to end the long poll's pause early.
    std::shared_ptr<std::atomic<bool>> m_wake = std::make_shared<std::atomic<bool>>(false);
    // Where the long poll waits out a pause; nudged when a flag above changes.
    std::shared_ptr<PollPause> m_pause = std::make_shared<PollPause>();
    bool m_fetching = false;
    bool m_sending = false;
    bool m_fetchAgain = false;
    std::vector<Done> m_fetchWaiters;
    std::vector<Done> m_sendWaiters;
    core::TaskHandle m_sendTimer;
    core::TaskHandle m_retryTimer;
    std::chrono::milliseconds m_backoff{0};
};

} // namespace typlark::sync::couch
