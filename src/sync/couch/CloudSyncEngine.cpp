// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/CloudSyncEngine.h"

#include <algorithm>
#include <set>

namespace typlark::sync::couch {

using Json = nlohmann::json;

// Builds the engine through its private constructor so it is owned by a shared_ptr from the start;
// shared_from_this and weak_from_this, used by the methods below, rely on that.
std::shared_ptr<CloudSyncEngine> CloudSyncEngine::make(std::string base, std::shared_ptr<HttpTransport> transport,
                                                       EngineState state, std::shared_ptr<MainThread> main,
                                                       SyncWorkers& workers, Options options)
{
    auto engine = std::shared_ptr<CloudSyncEngine>(new CloudSyncEngine(
        std::move(base), std::move(transport), std::move(state), std::move(main), workers, options));
    // The end-of-workers callback holds only a weak pointer to the engine, so the workers do not
    // keep it alive. It holds its own copy of the pause, so the poller's sleep can be woken even
    // after the engine is gone.
    workers.atEnd([weak = std::weak_ptr(engine), pause = engine->m_pause] {
        // The workers' end cancelled the poll's server: its pause ends now.
        pause->nudge();
        if (const auto self = weak.lock()) {
            self->dropWaiters();
        }
    });
    return engine;
}

// Two servers over the same base, transport and cancel flag. Fetches and sends use m_server on
// m_worker, and the long poll uses m_pollServer on m_poller, so a poll that waits for the server
// never holds up a fetch or a send.
CloudSyncEngine::CloudSyncEngine(std::string base, std::shared_ptr<HttpTransport> transport, EngineState state,
                                 std::shared_ptr<MainThread> main, SyncWorkers& workers, Options options)
    : m_server(std::make_shared<CouchServer>(base, transport, workers.cancelFlag()))
    , m_pollServer(std::make_shared<CouchServer>(base, transport, workers.cancelFlag()))
    , m_state(std::move(state))
    , m_main(std::move(main))
    , m_options(options)
    , m_worker(workers.threads())
    , m_poller(workers.threads())
{
    workers.adopt(m_worker);
    workers.adopt(m_poller);
}

CloudSyncEngine::~CloudSyncEngine()
{
    // The stopped flag is shared with the poller's job, which keeps its own copy. Setting it
    // before the cancels and the nudge ensures the loop sees it as soon as its request or pause
    // returns.
    m_stopped->store(true);
    m_server->cancel();
    m_pollServer->cancel();
    m_pause->nudge();
    m_sendTimer.cancel();
    m_retryTimer.cancel();
}

void CloudSyncEngine::start()
{
    if (m_options.automatic) {
        poll();
    }
}

void CloudSyncEngine::cancelOperations(std::function<void()> done)
{
    // Cleared first: every main-thread completion already posted checks m_running and drops out
    // once it is false.
    m_running = false;
    m_stopped->store(true);
    m_server->cancel();
    m_pollServer->cancel();
    m_pause->nudge();
    m_sendTimer.cancel();
    m_retryTimer.cancel();
    // Done once both workers have let go of what they were doing.
    auto remaining = std::make_shared<int>(2);
    auto finished = [remaining, done = std::move(done)] {
        if (--*remaining == 0 && done) {
            done();
        }
    };
    auto main = m_main;
    m_worker.enqueue([main, finished] { main->post(finished); });
    m_poller.enqueue([main, finished] { main->post(finished); });
}

void CloudSyncEngine::dropWaiters()
{
    // The main thread runs no completion after the workers' end: those
    // waiting hold their owner, which holds this engine, and would keep
    // both for good.
    m_running = false;
    // Moving the waiters into locals that go out of scope destroys them without running them. The
    // clear calls then leave the members certainly empty.
    auto fetchWaiters = std::move(m_fetchWaiters);
    auto sendWaiters = std::move(m_sendWaiters);
    m_fetchWaiters.clear();
    m_sendWaiters.clear();
}

void CloudSyncEngine::stateChanged()
{
    // Nothing is reported once stopped, so the owner is not asked to save a state after
    // cancelOperations or dropWaiters.
    if (m_running && m_delegate.stateUpdate) {
        m_delegate.stateUpdate(m_state);
    }
}

void CloudSyncEngine::addPending(const std::vector<PendingChange>& changes)
{
    // keepPending returns false when every change was already pending; nothing new then needs a
    // send.
    if (!keepPending(changes)) {
        return;
    }
    // A retry already waiting sends these too.
    if (m_options.automatic && m_running && !m_retryTimer.isActive()) {
        scheduleSend(m_options.sendDelay);
    }
}

// Matches with PendingChange's operator==, and reports the state only when at least one entry was
// actually removed.
void CloudSyncEngine::removePending(const std::vector<PendingChange>& changes)
{
    const auto before = m_state.pending.size();
    std::erase_if(m_state.pending, [&](const PendingChange& change) {
        return std::find(changes.begin(), changes.end(), change) != changes.end();
    });
    if (m_state.pending.size() != before) {
        stateChanged();
    }
}

void CloudSyncEngine::addSaveZone()
{
    if (!m_state.saveZone) {
        m_state.saveZone = true;
        stateChanged();
    }
}

void CloudSyncEngine::scheduleSend(std::chrono::milliseconds delay)
{
    // Cancelling first makes repeated calls a debounce: every addPending within sendDelay pushes
    // the single send further out, so a burst of saves goes up in one pass.
    m_sendTimer.cancel();
    std::weak_ptr<CloudSyncEngine> weak = weak_from_this();
    m_sendTimer = m_main->schedule(delay, [weak] {
        if (const auto self = weak.lock(); self && self->m_running) {
            self->sendChanges({});
        }
    });
}

void CloudSyncEngine::afterFailure(const CloudError& error)
{
    if (!m_options.automatic || !m_running || !error.retryable()) {
        return;
    }
    // Doubles from the first step up to the cap. With a first step of 2 s and a cap of 300 s,
    // successive failures wait 2, 4, 8, 16 … 256, then 300 s. A server's Retry-After replaces the
    // delay but does not stop the doubling.
    m_backoff = m_backoff.count() == 0 ? m_options.firstBackoff : std::min(m_backoff * 2, m_options.maxBackoff);
    const std::chrono::milliseconds delay = error.retryAfter
        ? std::chrono::duration_cast<std::chrono::milliseconds>(*error.retryAfter)
        : m_backoff;
    m_retryTimer.cancel();
    // The pending send timer is dropped because the retry fetches and then sends anyway.
    m_sendTimer.cancel();
    std::weak_ptr<CloudSyncEngine> weak = weak_from_this();
    m_retryTimer = m_main->schedule(delay, [weak] {
        if (const auto self = weak.lock(); self && self->m_running) {
            // The handle is reset before retrying, so the fired timer is no longer taken for a
            // waiting retry by addPending or retryNow.
            self->m_retryTimer = {};
            self->retry();
        }
    });
}

void CloudSyncEngine::retry()
{
    std::weak_ptr<CloudSyncEngine> weak = weak_from_this();
    // A fetch comes before every retried send, so that received changes are applied first. A
    // failed fetch schedules its own retry through finishFetch, so no send follows it.
    fetchChanges([weak](std::optional<CloudError> failed) {
        if (const auto again = weak.lock(); again && !failed) {
            again->sendChanges({});
        }
    });
}

void CloudSyncEngine::retryNow()
{
    if (!m_running) {
        return;
    }
    // The wake flag and nudge end the poller's current pause and reset its backoff to the first
    // step, even when no retry timer is waiting.
    m_wake->store(true);
    m_pause->nudge();
    if (!m_retryTimer.isActive()) {
        return;
    }
    m_retryTimer.cancel();
    m_retryTimer = {};
    // Zeroed so that a failure right after this retry starts again from firstBackoff instead of
    // doubling the old delay.
    m_backoff = std::chrono::milliseconds(0);
    retry();
}

bool CloudSyncEngine::keepPending(const std::vector<PendingChange>& changes)
{
    // Appends only changes not already in the list, keeping the first-queued order; duplicates
    // inside `changes` are also added once.
    bool added = false;
    for (const auto& change : changes) {
        if (std::find(m_state.pending.begin(), m_state.pending.end(), change) == m_state.pending.end()) {
            m_state.pending.push_back(change);
            added = true;
        }
    }
    if (added) {
        stateChanged();
    }
    return added;
}

// Runs on a worker thread. Only the server call happens there; the delegate callbacks and every
// m_state change are posted to the main thread. A non-null token (hadToken) means this engine had
// synced with the database before. `fresh` reports whether createDatabase made it just now.
std::optional<CloudError> CloudSyncEngine::saveZone(const std::shared_ptr<CloudSyncEngine>& self, CouchServer& server,
                                                    MainThread& main, const std::string& db, bool hadToken, bool& fresh)
{
    auto created = server.createDatabase(db);
    if (!created) {
        main.post([self, error = created.error()] {
            if (self->m_running && self->m_delegate.zoneSaveFailed) {
                self->m_delegate.zoneSaveFailed(error);
            }
        });
        return created.error();
    }
    fresh = created.value();
    main.post([self, fresh, hadToken] {
        if (fresh) {
            // A new database has a sequence of its own.
            self->m_state.token = nullptr;
            // Made anew where we had synced before: it was deleted (a save
            // found it missing first), so the revisions we keep name nothing
            // there and the whole library goes up again.
            if (hadToken && self->m_running && self->m_delegate.zoneDeleted) {
                self->m_delegate.zoneDeleted();
            }
        }
        // Cleared whether or not the database was new; an existing one needs no second creation.
        self->m_state.saveZone = false;
        self->stateChanged();
    });
    return std::nullopt;
}

void CloudSyncEngine::fetchChanges(Done done)
{
    if (!m_running) {
        if (done) {
            done(CloudError::cancel());
        }
        return;
    }
    // Waiters that arrive while a fetch is running are answered with that fetch's result. The one
    // extra fetch requested through m_fetchAgain then runs with no waiter.
    if (done) {
        m_fetchWaiters.push_back(std::move(done));
    }
    if (m_fetching) {
        m_fetchAgain = true;
        return;
    }
    m_fetching = true;
    if (m_delegate.willFetch) {
        m_delegate.willFetch();
    }
    auto self = shared_from_this();
    // The job works on copies of the token, database name and saveZone flag taken now, and never
    // touches m_state off the main thread. Holding `self` keeps the engine alive until the job
    // ends.
    m_worker.enqueue([self, server = m_server, main = m_main, db = m_state.database, token = m_state.token,
                      saveZone = m_state.saveZone, pageSize = m_options.pageSize] {
        const auto finish = [&](std::optional<CloudError> error) {
            main->post([self, error] { self->finishFetch(error); });
        };
        Json since = token;
        if (saveZone) {
            bool fresh = false;
            if (auto failed = CloudSyncEngine::saveZone(self, *server, *main, db, !token.is_null(), fresh)) {
                finish(*failed);
                return;
            }
            if (fresh) {
                // A database made just now is read from its start, whatever token was saved.
                since = nullptr;
            }
        }
        // Someone deleted it while we ran (or it was never made): the owner
        // has it made again and filled. Any other error ends the fetch.
        const auto failed = [&](const CloudError& error) {
            if (error.code() != CloudError::zoneNotFound) {
                finish(error);
                return;
            }
            // The missing database is treated as a finished fetch with no error: the token
            // restarts and the owner refills it, and no backoff starts.
            main->post([self] {
                if (self->m_running) {
                    self->m_state.token = nullptr;
                    self->stateChanged();
                    if (self->m_delegate.zoneDeleted) {
                        self->m_delegate.zoneDeleted();
                    }
                }
                self->finishFetch(std::nullopt);
            });
        };
        // Pages through the change feed from `since`. Modified ids are fetched in chunks of
        // pageSize: with 250 ids and pageSize 100, `at` takes 0, 100 and 200, and the last chunk
        // ends at min(250, 300) = 250.
        for (;;) {
            auto page = server->changes(db, since, pageSize, false);
            if (!page) {
                failed(page.error());
                return;
            }
            std::vector<std::string> modified;
            std::vector<std::string> deleted;
            for (const auto& change : page->changes) {
                (change.deleted ? deleted : modified).push_back(change.id);
            }
            std::vector<CouchDocument> documents;
            for (std::size_t at = 0; at < modified.size(); at += pageSize) {
                const std::vector<std::string> chunk(
                    modified.begin() + static_cast<std::ptrdiff_t>(at),
                    modified.begin() + static_cast<std::ptrdiff_t>(std::min(modified.size(), at + pageSize)));
                auto fetched = server->fetch(db, chunk);
                if (!fetched) {
                    failed(fetched.error());
                    return;
                }
                for (auto& doc : fetched.value()) {
                    // A document removed between the change listing and the fetch comes back
                    // marked deleted and is handled as a deletion.
                    if (doc.deleted) {
                        deleted.push_back(doc.id);
                    } else {
                        documents.push_back(std::move(doc));
                    }
                }
            }
            const Json last = page->lastSeq;
            const bool more = page->changes.size() >= pageSize;
            // Each page is handed over on its own, and the token advances only after the delegate
            // has its documents. A failure on a later page keeps the progress of the pages already
            // delivered.
            main->post([self, documents = std::move(documents), deleted = std::move(deleted), last]() mutable {
                if (!self->m_running) {
                    return;
                }
                if (self->m_delegate.fetched && (!documents.empty() || !deleted.empty())) {
                    self->m_delegate.fetched(std::move(documents), std::move(deleted));
                }
                self->m_state.token = last;
                self->stateChanged();
            });
            // A page shorter than pageSize means the feed is drained. An unchanged lastSeq also
            // stops the loop, so a server that does not advance cannot keep it spinning.
            if (!more || last == since) {
                break;
            }
            since = last;
        }
        finish(std::nullopt);
    });
}

void CloudSyncEngine::finishFetch(std::optional<CloudError> error)
{
    m_fetching = false;
    if (!error) {
        // A fetch getting through says nothing of the sends that keep
        // failing (a server refusing writes with 429): with changes waiting,
        // only a send that gets through starts the backoff over.
        if (m_state.pending.empty()) {
            m_backoff = std::chrono::milliseconds(0);
        }
        if (m_running && m_delegate.didFetch) {
            m_delegate.didFetch();
        }
    } else {
        afterFailure(*error);
    }
    // Waiters are moved out before they run, so a waiter that calls fetchChanges joins a new list
    // rather than the one being walked.
    auto waiters = std::move(m_fetchWaiters);
    m_fetchWaiters.clear();
    for (auto& waiter : waiters) {
        waiter(error);
    }
    if (m_fetchAgain && m_running) {
        m_fetchAgain = false;
        fetchChanges({});
    }
}

// One batch at a time until the owner has nothing more to send; every
// pending change is offered at most once per pass, so a change that is
// queued again after a failure waits for the next pass.
struct CloudSyncEngine::SendPass {
    // Keeps the engine alive for the whole pass, across the worker job and the posted delivery.
    std::shared_ptr<CloudSyncEngine> engine;
    // Every change offered this pass, whether it went into a batch or was dropped. A change is
    // never offered twice in one pass.
    std::vector<PendingChange> attempted;

    // Runs on the main thread. It rereads m_state.pending each time, so changes queued during the
    // pass are offered in it too. A batch with no documents but some dropped changes moves
    // straight to the next step. A batch with neither ends the pass successfully, even if
    // candidates remain.
    static void step(std::shared_ptr<SendPass> pass)
    {
        CloudSyncEngine& engine = *pass->engine;
        if (!engine.m_running) {
            engine.finishSend(CloudError::cancel());
            return;
        }
        std::vector<PendingChange> candidates;
        for (const auto& change : engine.m_state.pending) {
            if (std::find(pass->attempted.begin(), pass->attempted.end(), change) == pass->attempted.end()) {
                candidates.push_back(change);
            }
        }
        if (candidates.empty() || !engine.m_delegate.nextBatch) {
            engine.finishSend(std::nullopt);
            return;
        }
        Batch batch = engine.m_delegate.nextBatch(candidates);
        pass->attempted.insert(pass->attempted.end(), batch.changes.begin(), batch.changes.end());
        pass->attempted.insert(pass->attempted.end(), batch.dropped.begin(), batch.dropped.end());
        engine.removePending(batch.dropped);
        if (batch.documents.empty()) {
            if (batch.dropped.empty()) {
                engine.finishSend(std::nullopt);
            } else {
                step(pass);
            }
            return;
        }
        // In flight: a failure that should be retried queues them again.
        engine.removePending(batch.changes);
        // The database flag and token are read now, on the main thread, and the worker uses only
        // these copies.
        engine.m_worker.enqueue([pass, server = engine.m_server, main = engine.m_main, db = engine.m_state.database,
                                 makeZone = engine.m_state.saveZone, hadToken = !engine.m_state.token.is_null(),
                                 changes = batch.changes, documents = std::move(batch.documents)]() mutable {
            if (makeZone) {
                bool fresh = false;
                if (auto failed = CloudSyncEngine::saveZone(pass->engine, *server, *main, db, hadToken, fresh)) {
                    // Nothing can be sent before the database is there; the
                    // changes wait for a pass that can make it.
                    main->post([pass, changes = std::move(changes), error = *failed] {
                        // The batch's changes go back into pending, and finishSend starts the
                        // backoff for a retryable error.
                        pass->engine->keepPending(changes);
                        pass->engine->finishSend(error);
                    });
                    return;
                }
                if (fresh) {
                    // No revision exists in a new database: sent with one,
                    // every document would be refused as a conflict.
                    for (auto& doc : documents) {
                        // Clearing the revision turns every document into a plain create in the
                        // new database.
                        doc.rev.clear();
                    }
                }
            }
            auto outcomes = server->save(db, documents);
            main->post([pass, documents = std::move(documents), outcomes = std::move(outcomes)]() mutable {
                deliver(pass, std::move(documents), std::move(outcomes));
            });
        });
    }

    // Sorts each document by its outcome. A failed request fails every document with the same
    // error. A document the server did not answer for counts as an HTTP 500. An error on its own
    // entry fails just that document. A saved document takes the new revision.
    static void deliver(std::shared_ptr<SendPass> pass, std::vector<CouchDocument> documents,
                        CloudResult<std::vector<CouchServer::SaveOutcome>> outcomes)
    {
        CloudSyncEngine& engine = *pass->engine;
        if (!engine.m_running) {
            engine.finishSend(CloudError::cancel());
            return;
        }
        SentChanges sent;
        for (auto& doc : documents) {
            std::optional<CloudError> failure;
            std::string rev;
            if (!outcomes) {
                failure = outcomes.error();
            } else {
                const auto found = std::find_if(outcomes->begin(), outcomes->end(),
                                                [&](const CouchServer::SaveOutcome& o) { return o.id == doc.id; });
                if (found == outcomes->end()) {
                    failure = CloudError::http(500, "the server did not answer for this document");
                } else if (found->error) {
                    failure = found->error;
                } else {
                    rev = found->rev;
                }
            }
            if (failure) {
                (doc.deleted ? sent.failedDeletes : sent.failedSaves).emplace_back(doc.id, *failure);
            } else if (doc.deleted) {
                sent.deleted.push_back(doc.id);
            } else {
                doc.rev = rev;
                sent.saved.push_back(std::move(doc));
            }
        }
        // The engine itself does not put failed documents back into pending; the sent handler
        // receives the failed lists and decides.
        if (engine.m_delegate.sent) {
            engine.m_delegate.sent(sent);
        }
        // Only a failed request ends the pass. Per-document failures let it continue, and since
        // those changes are already in `attempted`, they wait for the next pass even if queued
        // again.
        if (!outcomes) {
            engine.finishSend(outcomes.error());
            return;
        }
        step(pass);
    }
};

void CloudSyncEngine::sendChanges(Done done)
{
    if (!m_running) {
        if (done) {
            done(CloudError::cancel());
        }
        return;
    }
    if (done) {
        m_sendWaiters.push_back(std::move(done));
    }
    // A running pass rereads pending on every step, so the caller only joins its waiters; no
    // second pass is needed.
    if (m_sending) {
        return;
    }
    m_sending = true;
    // This pass covers whatever the debounce timer was waiting to send.
    m_sendTimer.cancel();
    if (m_delegate.willSend) {
        m_delegate.willSend();
    }
    auto pass = std::make_shared<SendPass>();
    pass->engine = shared_from_this();
    SendPass::step(pass);
}

void CloudSyncEngine::finishSend(std::optional<CloudError> error)
{
    m_sending = false;
    if (error) {
        afterFailure(*error);
    } else {
        // Only a pass that ends without error resets the backoff shared with fetch failures.
        m_backoff = std::chrono::milliseconds(0);
    }
    auto waiters = std::move(m_sendWaiters);
    m_sendWaiters.clear();
    for (auto& waiter : waiters) {
        waiter(error);
    }
}

void CloudSyncEngine::poll()
{
    std::weak_ptr<CloudSyncEngine> weak = weak_from_this();
    // The poller keeps its own `since`, starting from the token at this moment and then following
    // each page's lastSeq. It only signals the main thread to fetch; it never changes the engine's
    // state.
    m_poller.enqueue([weak, server = m_pollServer, stopped = m_stopped, wake = m_wake, sleeper = m_pause, main = m_main,
                      db = m_state.database, since = m_state.token, firstBackoff = m_options.firstBackoff,
                      maxBackoff = m_options.maxBackoff]() mutable {
        std::chrono::milliseconds backoff = firstBackoff;
        const auto pause = [&](std::chrono::milliseconds length) {
            // A cancelled server ends the pause too: the workers' end cancels
            // an engine that was never stopped.
            sleeper->wait(length, [&] { return stopped->load() || server->cancelled() || wake->load(); });
            if (wake->exchange(false)) {
                backoff = firstBackoff;
            }
        };
        while (!stopped->load()) {
            const auto asked = std::chrono::steady_clock::now();
            // Without a token it asks from "now", so only changes made after the poll starts wake
            // it.
            auto page = server->changes(db, since.is_null() ? Json("now") : since, 100, true);
            // Checked again after the blocking call, since the engine may have been stopped while
            // it waited.
            if (stopped->load()) {
                return;
            }
            if (!page) {
                if (page.error().code() == CloudError::cancelled) {
                    return;
                }
                if (page.error().code() == CloudError::zoneNotFound) {
                    // The database went away under us: a fetch finds out
                    // and has it made again. Its sequence starts afresh.
                    main->post([weak] {
                        if (const auto self = weak.lock(); self && self->m_running) {
                            self->fetchChanges({});
                        }
                    });
                    // The next request asks from "now" in the database the fetch makes again.
                    since = nullptr;
                }
                // The long poll's own deadline passing is no failure.
                if (page.error().code() != CloudError::networkFailure) {
                    pause(backoff);
                    // Doubles after each pause, up to maxBackoff. A successful answer returns it
                    // to firstBackoff.
                    backoff = std::min(backoff * 2, maxBackoff);
                }
                continue;
            }
            backoff = firstBackoff;
            if (!page->changes.empty()) {
                main->post([weak] {
                    if (const auto self = weak.lock(); self && self->m_running) {
                        self->fetchChanges({});
                    }
                });
            } else if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(1)) {
                // A server that answers at once when nothing changed.
                pause(std::chrono::seconds(1));
            }
            // Advances even on an empty page, so the next request does not ask for the same span
            // again.
            since = page->lastSeq;
        }
    });
}

} // namespace typlark::sync::couch
