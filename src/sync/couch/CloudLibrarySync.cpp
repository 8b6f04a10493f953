// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/CloudLibrarySync.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/AtomicFile.h"
#include "core/Schema.h"
#include "sync/couch/GroupRecord.h"
#include "sync/couch/ServerAddress.h"

namespace typlark::sync::couch {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Outcome = LibraryReconciler::Outcome;

namespace {

// Group ids as the server names them: only the canonical upper-case form.
std::optional<core::Uuid> groupId(const std::string& name)
{
    const auto id = core::Uuid::fromString(name);
    // Parsing and printing again must give back the same text. A lower-case or otherwise
    // non-canonical spelling parses but prints differently, so it is refused, as is any other
    // document name.
    if (!id || id->toString() != name) {
        return std::nullopt;
    }
    return id;
}

// Bounds for one upload request: at most 100 changes, and at most 8,000,000 bytes of estimated
// payload, except for a single oversized document.
constexpr std::size_t maxBatchChanges = 100;
constexpr std::size_t maxBatchBytes = std::size_t{8} * 1000 * 1000;

const char* const missingDatabase =
    "The library's database is missing on the CouchDB server, and this user may not create it. Ask the server's "
    "administrator.";

const char* const storageFull =
    "Your CouchDB storage is full, so recent changes have not synced. They are safe on this computer.";

} // namespace

std::shared_ptr<CloudLibrarySync> CloudLibrarySync::make(core::SnippetStore& store, const fs::path& stateDirectory,
                                                         fs::path conflictsDirectory, std::string database,
                                                         CouchAccount account, bool automaticSync, SyncContext context)
{
    // Copied out before `context` is moved into the constructor.
    auto workers = context.workers;
    auto sync = std::shared_ptr<CloudLibrarySync>(
        new CloudLibrarySync(store, stateDirectory, std::move(conflictsDirectory), std::move(database),
                             std::move(account), automaticSync, std::move(context)));
    // The main thread runs no answer after the workers' end: a start still
    // waiting for one holds its caller's completion, which holds this.
    workers->atEnd([weak = std::weak_ptr(sync)] {
        // Holds only a weak pointer, so this task never keeps the sync alive. Clearing the list
        // drops the completions held there.
        if (const auto self = weak.lock()) {
            self->m_startWaiters.clear();
        }
    });
    return sync;
}

CloudLibrarySync::CloudLibrarySync(core::SnippetStore& store, const fs::path& stateDirectory,
                                   fs::path conflictsDirectory, std::string database, CouchAccount account,
                                   bool automaticSync, SyncContext context)
    : m_store(store)
    , m_context(std::move(context))
    , m_database(std::move(database))
    , m_account(std::move(account))
    , m_automatic(automaticSync)
    , m_directory(stateDirectory / stateFolderName(m_database))
    , m_reconciler(store, m_directory, std::move(conflictsDirectory), *m_context.samples, *m_context.clock)
    , m_worker(m_context.workers->threads())
{
    // Registers the queue so that the workers' end() closes it.
    m_context.workers->adopt(m_worker);
}

CloudLibrarySync::~CloudLibrarySync()
{
    // Overwrites the password characters in place before the string is freed.
    std::fill(m_account.password.begin(), m_account.password.end(), '\0');
}

std::string CloudLibrarySync::describe(const CloudError& error)
{
    // A 401 gets the account sentence here instead of CloudError's own wording.
    if (error.code() == CloudError::notAuthenticated) {
        return message(CloudSyncError::noAccount);
    }
    return error.describe();
}

fs::path CloudLibrarySync::systemFieldsFile(const std::string& id) const
{
    return m_directory / "records" / (id + ".fields");
}

void CloudLibrarySync::start(std::function<void(SyncResult)> done)
{
    m_started = true;
    // The waiter is queued before the check. If a check is already running, checkAccount returns
    // at once and this waiter gets that check's answer.
    m_startWaiters.push_back(std::move(done));
    checkAccount();
}

// Asks the server whom the account names. A server that cannot be reached
// now is asked again later: the engine counts as started and says it is
// offline meanwhile, keeping what changes here until the server answers.
void CloudLibrarySync::checkAccount()
{
    // Only one check runs at a time. Every completion in m_startWaiters at the moment the answer
    // arrives gets that same answer.
    if (m_checking) {
        return;
    }
    m_checking = true;
    // A scheduled retry is dropped because this check takes its place. waitForServer schedules a
    // new one if the server is still unreachable.
    m_retry.cancel();
    auto self = shared_from_this();
    auto transport = m_account.transport();
    // The request runs on the worker queue. The answer is posted to the main thread, the only
    // place where m_checking, the waiters and the engine are touched.
    m_worker.enqueue([self, transport, cancelled = m_context.workers->cancelFlag()]() mutable {
        CouchServer server(self->m_account.base, transport, cancelled);
        auto session = server.session();
        self->m_context.main->post([self, session = std::move(session)]() mutable {
            self->m_checking = false;
            // The waiters are taken out at once, so any start that queues during this answer waits
            // for the next check.
            auto waiters = std::exchange(self->m_startWaiters, {});
            const auto tell = [&waiters](const SyncResult& result) {
                for (auto& waiter : waiters) {
                    if (waiter) {
                        waiter(result);
                    }
                }
            };
            // Stopped while the request was out: the waiters are told success and no engine is
            // made.
            if (!self->m_started) {
                tell(SyncResult());
                return;
            }
            std::optional<std::string> refused;
            if (!session) {
                const CloudError& error = session.error();
                // A server that is unreachable for now still counts as a successful start. The
                // failure shows as activity, and the retry timer asks again later.
                if (error.retryable()) {
                    self->waitForServer(error);
                    tell(SyncResult());
                    return;
                }
                // 401 and 403 get fixed account sentences. Any other failure uses describe().
                refused = error.status() == 401 ? message(CloudSyncError::noAccount)
                    : error.status() == 403     ? message(CloudSyncError::restricted)
                                                : describe(error);
                self->say("couchdb account check failed: " + code(error));
            } else if (self->m_account.user.empty() ? session->roles.empty() && session->user.empty()
                                                    : session->user != self->m_account.user) {
                refused = message(CloudSyncError::noAccount);
                self->say("couchdb account check failed: another user");
            }
            if (refused) {
                // With no waiter, as when the retry timer started the check, nothing would carry
                // the refusal, so it is shown as activity instead.
                if (waiters.empty()) {
                    self->report(SyncActivity::failed(*refused));
                }
                tell(SyncError(*refused));
                return;
            }
            // A successful answer resets the backoff, so the next outage starts again from
            // firstBackoff.
            self->m_backoff = std::chrono::milliseconds(0);
            // The waiters are told only when begin's first round completes, not when the account
            // is accepted.
            self->begin([waiters = std::move(waiters)](SyncResult result) mutable {
                for (auto& waiter : waiters) {
                    if (waiter) {
                        waiter(result);
                    }
                }
            });
        });
    });
}

void CloudLibrarySync::waitForServer(const CloudError& error)
{
    // The wait doubles on each failure in a row: firstBackoff, then twice that, then four times,
    // capped at maxBackoff. A server Retry-After replaces it only when longer.
    m_backoff = m_backoff.count() == 0 ? firstBackoff : std::min(m_backoff * 2, maxBackoff);
    const auto delay = error.retryAfter ? std::max<std::chrono::milliseconds>(*error.retryAfter, m_backoff) : m_backoff;
    say("couchdb server not reached: " + code(error) + "; asking again in "
        + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s");
    report(SyncActivity::failed(describe(error)));
    std::weak_ptr<CloudLibrarySync> weak = weak_from_this();
    m_retry = m_context.main->schedule(delay, [weak] {
        // Does nothing if the sync is gone, has been stopped, or has got an engine in the
        // meantime.
        if (const auto self = weak.lock(); self && self->m_started && !self->m_engine) {
            self->checkAccount();
        }
    });
}

void CloudLibrarySync::networkChanged()
{
    if (!m_started) {
        return;
    }
    // With an engine running, that engine retries its own work. Without one, an active retry means
    // the server was unreachable, so it is asked now instead of after the backoff.
    if (m_engine) {
        m_engine->retryNow();
    } else if (m_retry.isActive()) {
        say("couchdb network changed; asking the server again");
        checkAccount();
    }
}

void CloudLibrarySync::begin(std::function<void(SyncResult)> done)
{
    // Inside the library: the user's alone, as the rest of it.
    if (auto made = core::AtomicFile::createFolder(m_directory / "records"); !made) {
        // If the folder cannot be made, start ends with that error and no engine is created.
        done(SyncError(made.error().message()));
        return;
    }
    std::optional<EngineState> saved;
    if (auto bytes = core::Schema::readBytes(m_directory / "engine.json")) {
        // Parsed without exceptions, so a damaged engine.json cannot throw here.
        saved = EngineState::fromJson(Json::parse(*bytes, nullptr, false));
    }
    // The saved server, user and database must all match the account. Any difference throws away
    // the shadows and revisions kept for the old one.
    if (saved && (saved->server != m_account.base || saved->user != m_account.user || saved->database != m_database)) {
        // Another server, user or database: what we knew belongs to another account.
        say("couchdb account switched");
        forgetState();
        (void)core::AtomicFile::createFolder(m_directory / "records");
        saved.reset();
    }
    const bool restored = saved.has_value();
    EngineState state = saved.value_or(EngineState{m_account.base, m_account.user, m_database, nullptr, {}, false});
    // Only a fresh state waits for the first fetch, because untouched starter groups can be judged
    // only once the server's contents are known.
    m_awaitingFirstFetch = !restored;

    CloudSyncEngine::Options options;
    options.automatic = m_automatic;
    m_engine = CloudSyncEngine::make(m_account.base, m_account.transport(), std::move(state), m_context.main,
                                     *m_context.workers, options);
    // Every delegate callback holds a weak pointer, so the engine never keeps this object alive.
    std::weak_ptr<CloudLibrarySync> weak = weak_from_this();
    CloudSyncEngine::Delegate delegate;
    delegate.stateUpdate = [weak](const EngineState& state) {
        if (const auto self = weak.lock()) {
            self->saveState(state);
        }
    };
    delegate.fetched = [weak](std::vector<CouchDocument> modified, std::vector<std::string> deleted) {
        if (const auto self = weak.lock()) {
            self->handleFetched(std::move(modified), std::move(deleted));
        }
    };
    delegate.zoneDeleted = [weak] {
        if (const auto self = weak.lock()) {
            self->handleZoneDeleted();
        }
    };
    delegate.zoneSaveFailed = [weak](const CloudError& error) {
        if (const auto self = weak.lock()) {
            self->say("couchdb zone save failed: " + code(error));
            const bool refused = error.status() == 401 || error.status() == 403;
            self->report(SyncActivity::failed(refused ? missingDatabase : describe(error)));
        }
    };
    delegate.sent = [weak](const CloudSyncEngine::SentChanges& sent) {
        if (const auto self = weak.lock()) {
            self->handleSent(sent);
        }
    };
    delegate.willFetch = [weak] {
        if (const auto self = weak.lock()) {
            self->report(SyncActivity::working());
        }
    };
    // Sending shows the same working state as fetching.
    delegate.willSend = delegate.willFetch;
    delegate.didFetch = [weak] {
        if (const auto self = weak.lock()) {
            // Any completed fetch, not only the one in firstRound, can end the wait for the first
            // fetch. Later calls return at once.
            self->finishFirstFetch();
            self->report(SyncActivity::synced(self->now()));
        }
    };
    delegate.nextBatch = [weak](const std::vector<PendingChange>& candidates) {
        const auto self = weak.lock();
        // Once the sync is gone, the engine gets an empty batch.
        return self ? self->batch(candidates) : CloudSyncEngine::Batch{};
    };
    m_engine->setDelegate(std::move(delegate));
    // Written at once, so a later start can compare server, user and database even before the
    // engine reports any update.
    saveState(m_engine->state());
    m_engine->start();
    say(restored ? "couchdb start, state restored" : "couchdb start, state new");
    report(SyncActivity::working());
    firstRound(restored, std::move(done));
}

void CloudLibrarySync::firstRound(bool restored, std::function<void(SyncResult)> done)
{
    // The completions hold `self` and the engine, keeping both alive until `done` runs.
    auto self = shared_from_this();
    auto engine = m_engine;
    const auto finish = [self](std::optional<CloudError> error, std::function<void(SyncResult)> done) {
        // A cancellation, as stop() causes, is neither logged nor shown. `done` always receives
        // success, and any other failure appears only as activity.
        if (error && error->code() != CloudError::cancelled) {
            self->say("couchdb first round: " + code(*error));
            self->report(SyncActivity::failed(describe(*error)));
        } else if (!error) {
            self->report(SyncActivity::synced(self->now()));
        }
        done(SyncResult());
    };
    if (restored) {
        // With restored state the last agreement is known, so local differences are queued and
        // sent without a fetch first.
        queuePending();
        engine->sendChanges([finish, done = std::move(done)](std::optional<CloudError> error) mutable {
            finish(error, std::move(done));
        });
        return;
    }
    // With new state, the database is created if needed and everything is fetched before anything
    // is sent. The starter check and queuePending run between the fetch and the send.
    engine->addSaveZone();
    engine->fetchChanges([self, engine, finish, done = std::move(done)](std::optional<CloudError> fetchError) mutable {
        self->finishFirstFetch();
        engine->sendChanges([fetchError, finish, done = std::move(done)](std::optional<CloudError> sendError) mutable {
            // A fetch error takes precedence over the send error in what is reported.
            finish(fetchError ? fetchError : sendError, std::move(done));
        });
    });
}

void CloudLibrarySync::stop(std::function<void()> done)
{
    // Clearing m_started makes a check still in flight answer its waiters with success, and keeps
    // scheduled retries from running.
    m_started = false;
    m_retry.cancel();
    if (!m_engine) {
        done();
        return;
    }
    auto engine = std::move(m_engine);
    m_engine = nullptr;
    // The completion holds the moved-out engine, so the engine lives until its operations are
    // cancelled.
    engine->cancelOperations([engine, done = std::move(done)] { done(); });
}

void CloudLibrarySync::forgetState()
{
    // The shadows are cleared as well as the files, so nothing from the previous account counts as
    // agreed.
    m_reconciler.shadows().removeAll();
    std::error_code ignored;
    fs::remove_all(m_directory, ignored);
}

void CloudLibrarySync::queuePending()
{
    if (!m_engine) {
        return;
    }
    std::vector<PendingChange> changes;
    // Queues a save for every group that differs from its last agreed version, and a removal for
    // every tombstone.
    for (const auto& group : m_reconciler.pendingUploads()) {
        changes.push_back({PendingChange::Kind::save, group.id.toString()});
    }
    for (const auto& id : m_reconciler.shadows().tombstoned()) {
        changes.push_back({PendingChange::Kind::remove, id.toString()});
    }
    if (!changes.empty()) {
        m_engine->addPending(changes);
    }
}

void CloudLibrarySync::finishFirstFetch()
{
    if (!m_awaitingFirstFetch) {
        return;
    }
    m_awaitingFirstFetch = false;
    // The argument is whether any shadow exists after the fetch; the log line reads that case as
    // joining an existing library.
    const auto dropped = m_reconciler.dropUntouchedStarters(!m_reconciler.shadows().ids().empty());
    if (!dropped.empty()) {
        say("couchdb joined an existing library; " + std::to_string(dropped.size())
            + " untouched starter group(s) to the trash");
        changed();
    }
    // Queued after the drop, so the dropped starters are not uploaded.
    queuePending();
}

void CloudLibrarySync::localSaved(const GroupIDs& ids)
{
    if (!m_started) {
        return;
    }
    // Runs even without an engine. The ids it returns name tombstones that the new saves bring
    // back, and their queued removals are withdrawn.
    const auto reclaimed = m_reconciler.reclaim(ids);
    if (!m_engine) {
        // Returns here while no engine exists, because the first round queues everything that
        // differs from the last agreement.
        return; // the first round queues what differs from the last agreement
    }
    if (!reclaimed.empty()) {
        std::vector<PendingChange> deletions;
        for (const auto& id : reclaimed) {
            deletions.push_back({PendingChange::Kind::remove, id.toString()});
        }
        m_engine->removePending(deletions);
    }
    std::vector<PendingChange> saves;
    for (const auto& id : ids) {
        // Only groups that differ from their last agreed version are queued.
        if (m_reconciler.needsUpload(id)) {
            saves.push_back({PendingChange::Kind::save, id.toString()});
        }
    }
    if (!saves.empty()) {
        m_engine->addPending(saves);
    }
}

void CloudLibrarySync::localRemoved(const GroupIDs& ids)
{
    if (!m_started) {
        return;
    }
    // Tombstoned while the server is away too, so the first round sends it.
    const auto tombstoned = m_reconciler.localRemoved(ids);
    if (!m_engine) {
        return;
    }
    std::vector<PendingChange> deletions;
    for (const auto& id : tombstoned) {
        deletions.push_back({PendingChange::Kind::remove, id.toString()});
    }
    if (!deletions.empty()) {
        m_engine->addPending(deletions);
    }
}

void CloudLibrarySync::syncNow(std::function<void()> done)
{
    if (!m_engine) {
        if (!m_started) {
            done();
            return;
        }
        // Still waiting for the server: ask it now.
        std::weak_ptr<CloudLibrarySync> weak = weak_from_this();
        // With no engine yet, a Sync Now becomes another start waiter. A refusal is shown as
        // failed activity, since the caller's `done` takes no result.
        m_startWaiters.push_back([weak, done = std::move(done)](SyncResult result) {
            if (const auto self = weak.lock(); self && !result) {
                self->report(SyncActivity::failed(result.error().message()));
            }
            done();
        });
        // If a check is already running, checkAccount returns at once and this waiter gets that
        // check's answer.
        checkAccount();
        return;
    }
    auto self = shared_from_this();
    auto engine = m_engine;
    report(SyncActivity::working());
    // Local changes are queued first. The fetch runs before the send, so server changes are
    // absorbed before anything goes up, and a fetch error skips the send.
    queuePending();
    const auto finish = [self](std::optional<CloudError> error, std::function<void()> done) {
        if (error) {
            self->report(SyncActivity::failed(describe(*error)));
            self->say("couchdb sync now failed: " + code(*error));
        } else {
            self->report(SyncActivity::synced(self->now()));
        }
        done();
    };
    engine->fetchChanges([engine, finish, done = std::move(done)](std::optional<CloudError> error) mutable {
        if (error) {
            finish(error, std::move(done));
            return;
        }
        engine->sendChanges([finish, done = std::move(done)](std::optional<CloudError> error) mutable {
            finish(error, std::move(done));
        });
    });
}

void CloudLibrarySync::requeue(const std::string& id)
{
    if (m_engine) {
        m_engine->addPending({{PendingChange::Kind::save, id}});
    }
}

void CloudLibrarySync::handleFetched(std::vector<CouchDocument> modified, std::vector<std::string> deleted)
{
    bool libraryChanged = false;
    std::vector<std::string> uploads;
    for (const auto& doc : modified) {
        const auto id = groupId(doc.id);
        // Documents whose name is not a canonical group id are skipped without a log line. Ones
        // that fail to decode are logged and skipped.
        if (!id) {
            continue;
        }
        const auto group = GroupRecord::decode(doc);
        if (!group) {
            say("couchdb could not read record " + doc.id + ": " + group.error().typeName());
            continue;
        }
        // The revision is stored before absorbing, so a later upload of this group names the
        // server's current revision.
        saveSystemFields(doc);
        const Outcome outcome = m_reconciler.absorb(*group);
        libraryChanged |= LibraryReconciler::changedLibrary(outcome);
        // When the outcome must be sent, a save is queued for the group, for a remote deletion
        // too.
        if (LibraryReconciler::mustSend(outcome)) {
            uploads.push_back(doc.id);
        }
    }
    for (const auto& name : deleted) {
        const auto id = groupId(name);
        if (!id) {
            continue;
        }
        std::error_code ignored;
        fs::remove(systemFieldsFile(name), ignored);
        const auto outcome = m_reconciler.remoteDeleted(*id);
        libraryChanged |= LibraryReconciler::changedLibrary(outcome);
        if (LibraryReconciler::mustSend(outcome)) {
            uploads.push_back(name);
        }
    }
    // Without an engine the uploads are not queued here; the next queuePending picks up whatever
    // still differs.
    if (!uploads.empty() && m_engine) {
        std::vector<PendingChange> saves;
        for (const auto& id : uploads) {
            saves.push_back({PendingChange::Kind::save, id});
        }
        m_engine->addPending(saves);
    }
    if (libraryChanged) {
        changed();
    }
    // The counts include documents that were skipped above.
    say("couchdb fetched " + std::to_string(modified.size()) + " change(s), " + std::to_string(deleted.size())
        + " deletion(s)");
}

void CloudLibrarySync::handleZoneDeleted()
{
    say("couchdb zone deleted (the database was deleted); sending the library again");
    // The agreed versions and stored revisions are dropped, and the database is queued to be
    // created again. queuePending then re-sends every group that differs from the now empty
    // agreement.
    m_reconciler.shadows().removeAll();
    std::error_code ignored;
    fs::remove_all(m_directory / "records", ignored);
    (void)core::AtomicFile::createFolder(m_directory / "records");
    if (m_engine) {
        m_engine->addSaveZone();
    }
    queuePending();
}

void CloudLibrarySync::handleSent(const CloudSyncEngine::SentChanges& sent)
{
    for (const auto& doc : sent.saved) {
        // Other names are ignored, with no revision stored.
        if (!groupId(doc.id)) {
            continue;
        }
        saveSystemFields(doc);
        if (const auto group = GroupRecord::decode(doc)) {
            // Only a saved document that decodes updates the agreed version.
            m_reconciler.confirmed(*group);
        }
    }
    for (const auto& name : sent.deleted) {
        const auto id = groupId(name);
        if (!id) {
            continue;
        }
        std::error_code ignored;
        fs::remove(systemFieldsFile(name), ignored);
        // A confirmed deletion clears both the shadow and the tombstone, so queuePending stops
        // sending it.
        m_reconciler.shadows().remove(*id);
        m_reconciler.shadows().clearTombstone(*id);
    }
    std::string failure;
    for (const auto& [name, error] : sent.failedSaves) {
        const auto id = groupId(name);
        if (!id) {
            continue;
        }
        // Transient failures, 401 and cancellation requeue the save with no message. When several
        // saves fail, the last message set wins.
        switch (error.code()) {
        case CloudError::networkUnavailable:
        case CloudError::networkFailure:
        case CloudError::serviceUnavailable:
        case CloudError::requestRateLimited:
        case CloudError::notAuthenticated:
        case CloudError::zoneBusy:
        case CloudError::cancelled:
            requeue(name);
            break;
        case CloudError::unknownItem: {
            std::error_code ignored;
            // The server has no such document, so the stored revision is dropped and the retry
            // goes out without one.
            fs::remove(systemFieldsFile(name), ignored);
            requeue(name);
            break;
        }
        case CloudError::serverRecordChanged: {
            // Conflict handling: without a server copy that decodes, the save is not requeued.
            // Otherwise the server's version is absorbed and its revision kept, and the save is
            // requeued only if the local group still differs.
            if (!error.serverRecord) {
                break;
            }
            const auto group = GroupRecord::decode(*error.serverRecord);
            if (!group) {
                break;
            }
            saveSystemFields(*error.serverRecord);
            if (LibraryReconciler::changedLibrary(m_reconciler.absorb(*group))) {
                changed();
            }
            if (m_reconciler.needsUpload(*id)) {
                requeue(name);
            }
            break;
        }
        case CloudError::quotaExceeded:
            requeue(name);
            failure = storageFull;
            break;
        // The database is gone, so it is queued to be created again and the save is retried after
        // it.
        case CloudError::zoneNotFound:
        case CloudError::userDeletedZone:
            if (m_engine) {
                m_engine->addSaveZone();
            }
            requeue(name);
            break;
        default:
            failure = "CouchDB refused a change (" + std::to_string(error.status() ? error.status() : error.code())
                + "). It is safe on this computer; Sync Now tries again.";
            break;
        }
        say("couchdb save failed for " + name + ": " + std::to_string(error.code()));
    }
    // Failed deletions are never requeued here; their tombstones remain, so the next queuePending
    // sends them again.
    for (const auto& [name, error] : sent.failedDeletes) {
        const auto id = groupId(name);
        // A document the server no longer has counts as deleted.
        if (error.code() == CloudError::unknownItem && id) {
            m_reconciler.shadows().remove(*id);
            m_reconciler.shadows().clearTombstone(*id);
            continue;
        }
        if (error.code() == CloudError::serverRecordChanged && id && error.serverRecord) {
            // Changed there since we last saw it: keep its revision, so the
            // next attempt deletes the version that is there now.
            saveSystemFields(*error.serverRecord);
        }
        say("couchdb delete failed: " + std::to_string(error.code()));
    }
    // Any failure message is shown instead of synced, even when other changes in the batch went
    // through.
    if (!failure.empty()) {
        report(SyncActivity::failed(failure));
    } else {
        report(SyncActivity::synced(now()));
    }
}

CloudSyncEngine::Batch CloudLibrarySync::batch(const std::vector<PendingChange>& candidates)
{
    CloudSyncEngine::Batch out;
    std::size_t bytes = 0;
    // Candidates are taken in order, at most 100 of them. Invalid ids and groups that have
    // vanished from the store go to `dropped`; they count toward the 100 but add no bytes.
    for (std::size_t i = 0; i < candidates.size() && i < maxBatchChanges; ++i) {
        const PendingChange& change = candidates[i];
        const auto id = groupId(change.id);
        if (!id) {
            out.dropped.push_back(change);
            continue;
        }
        CouchDocument doc;
        doc.id = change.id;
        // Empty when no revision is stored, in which case the save goes out without a revision.
        doc.rev = readRevision(change.id);
        if (change.kind == PendingChange::Kind::save) {
            const auto group = m_store.group(*id);
            if (!group) {
                out.dropped.push_back(change);
                continue;
            }
            GroupRecord::encode(*group, doc);
        } else {
            doc.deleted = true;
        }
        // Estimated size: the JSON body, plus the attachment as base64 (3 bytes become 4, plus 4
        // for padding), plus 200. For example, a 1000-byte body with a 3000-byte attachment gives
        // 1000 + 4004 + 200 = 5204.
        const std::size_t size = doc.body.dump().size() + (doc.attachment ? doc.attachment->size() / 3 * 4 + 4 : 0)
            + 200;
        // The first document always goes in, even when it alone exceeds the limit, so one large
        // group cannot stall the queue.
        if (!out.documents.empty() && bytes + size > maxBatchBytes) {
            break; // the rest waits for the next request
        }
        bytes += size;
        out.documents.push_back(std::move(doc));
        out.changes.push_back(change);
    }
    return out;
}

// Write failures are ignored. The next state update writes the file again.
void CloudLibrarySync::saveState(const EngineState& state)
{
    (void)core::AtomicFile::write(state.toJson().dump(), m_directory / "engine.json");
}

void CloudLibrarySync::saveSystemFields(const CouchDocument& doc)
{
    // Only group documents get a revision file.
    if (!groupId(doc.id)) {
        return;
    }
    (void)core::AtomicFile::write(Json{{"_id", doc.id}, {"_rev", doc.rev}}.dump(), systemFieldsFile(doc.id));
}

std::string CloudLibrarySync::readRevision(const std::string& id) const
{
    auto bytes = core::Schema::readBytes(systemFieldsFile(id));
    if (!bytes) {
        return {};
    }
    const Json json = Json::parse(*bytes, nullptr, false);
    // Unreadable JSON, a file whose _id names another document, or a missing or non-string _rev
    // all give an empty revision.
    if (!json.is_object() || json.value("_id", "") != id) {
        return {};
    }
    const auto rev = json.find("_rev");
    return rev != json.end() && rev->is_string() ? rev->get<std::string>() : std::string();
}

void CloudLibrarySync::deleteDatabaseForSelfTest(std::function<void(std::optional<CloudError>)> done)
{
    // For the database named for "Library", nothing is deleted and `done` gets no error.
    if (m_database == databaseName("Library")) {
        done(std::nullopt);
        return;
    }
    auto self = shared_from_this();
    auto transport = m_account.transport();
    m_worker.enqueue([self, transport, cancelled = m_context.workers->cancelFlag(), done = std::move(done)]() mutable {
        CouchServer server(self->m_account.base, transport, cancelled);
        auto deleted = server.deleteDatabase(self->m_database);
        std::optional<CloudError> error;
        if (!deleted) {
            error = deleted.error();
        }
        self->m_context.main->post([error, done = std::move(done)] { done(error); });
    });
}

void CloudLibrarySync::readiness(const CouchAccount& account, const std::string& database, SyncWorkers& workers,
                                 std::shared_ptr<MainThread> main, std::function<void(Readiness)> done)
{
    auto transport = account.transport();
    // A static check with no engine: it runs as a one-off job on the worker threads and posts its
    // answer to the main thread.
    workers.threads().start([base = account.base, database, transport, cancelled = workers.cancelFlag(), main,
                             done = std::move(done)]() mutable {
        CouchServer server(base, transport, cancelled);
        Readiness answer;
        auto exists = server.databaseExists(database);
        if (exists && *exists) {
            // If the database exists it is ready. If it is missing, it counts as ready only when
            // the session holds the "_admin" role.
            answer.kind = Readiness::Kind::ready;
        } else if (exists) {
            // Only server admins may create databases.
            auto session = server.session();
            if (session) {
                const bool admin = std::find(session->roles.begin(), session->roles.end(), "_admin")
                    != session->roles.end();
                answer.kind = admin ? Readiness::Kind::ready : Readiness::Kind::notReady;
            } else {
                // When the session check fails, only a reason is set and the kind keeps its
                // default.
                answer.reason = describe(session.error());
            }
        } else if (exists.error().status() == 401) {
            answer.reason = message(CloudSyncError::noAccount);
        } else if (exists.error().status() == 403) {
            // A 403 means not ready and gives no reason.
            answer.kind = Readiness::Kind::notReady;
        } else {
            answer.reason = describe(exists.error());
        }
        main->post([answer, done = std::move(done)] { done(answer); });
    });
}

} // namespace typlark::sync::couch
