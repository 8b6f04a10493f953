// SPDX-License-Identifier: GPL-3.0-or-later
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include "app/sync/SyncController.h"

#include "platform/Keychain.h"
#include "sync/FolderLibrarySync.h"
#include "sync/LibraryReconciler.h"
#include "sync/couch/CloudLibrarySync.h"
#include "sync/couch/ServerAddress.h"

namespace typlark::app {

namespace fs = std::filesystem;
using Mode = core::SyncSettings::Mode;
using sync::couch::CloudLibrarySync;
using sync::couch::CouchAccount;

// m_main wraps the scheduler; engines get it through SyncContext and use it to post their
// callbacks back to the main thread.
SyncController::SyncController(Dependencies deps)
    : m_deps(std::move(deps))
    , m_main(std::make_shared<sync::MainThread>(m_deps.scheduler))
{
}

SyncController::~SyncController()
{
    // Work still running on an engine's thread finds the way back closed,
    // and what waited there for the main thread is dropped; requests in
    // flight are cancelled, so the workers' join (they go last) waits for
    // no server.
    m_main->close();
    m_workers.end();
    // After revoking, every callback holding a token from m_guard, such as the task apply() posts,
    // returns without touching this object.
    m_guard.revoke();
}

fs::path SyncController::stateDirectory() const
{
    // The state folder is "sync" under the library root, and conflicts live in "sync/conflicts"
    // below it.
    return m_deps.store.layout().root() / "sync";
}

fs::path SyncController::conflictsDirectory() const
{
    return stateDirectory() / "conflicts";
}

std::string SyncController::describe(const sync::SyncError& error)
{
    return error.message();
}

void SyncController::record(const std::string& message)
{
    m_deps.recorder.record(core::FlightKind::store, message, {});
}

void SyncController::setState(State state)
{
    // Equal states do not re-emit changed(), so repeated reports of the same state do not wake
    // listeners.
    if (m_state == state) {
        return;
    }
    m_state = std::move(state);
    Q_EMIT changed();
}

void SyncController::setWorking(bool working)
{
    if (m_working == working) {
        return;
    }
    m_working = working;
    Q_EMIT changed();
}

void SyncController::apply()
{
    // Each call takes a new revision number; its restart carries that number and only the newest
    // one gets past the check in restartAfterStop. Two quick calls give requests 1 and 2:
    // restart(1) takes the engine out and its later restartAfterStop(1) returns, while restart(2)
    // finds no engine left and starts at once.
    const std::int64_t request = ++m_revision;
    const auto alive = m_guard.token();
    // Posted to the scheduler so apply() returns at once; the token drops the task if the
    // controller is destroyed first.
    m_deps.scheduler.post([this, alive, request] {
        if (alive.alive()) {
            restart(request);
        }
    });
}

void SyncController::stop()
{
    // Moving the engine out leaves active() null at once; m_state and m_revision are not touched.
    auto engine = std::move(m_active);
    if (!engine) {
        return;
    }
    // At quit the event loop has ended, so the engine is told at once; its
    // own thread does the rest, and the completion keeps it alive.
    engine->stop([engine] {});
}

void SyncController::restart(std::int64_t request)
{
    // Taking the engine out first means a restart that runs meanwhile finds nothing to stop.
    auto old = std::move(m_active);
    if (!old) {
        restartAfterStop(request);
        return;
    }
    const auto alive = m_guard.token();
    // The completion holds old, keeping the engine alive until its stop finishes; the new engine
    // is made only after that.
    old->stop([this, alive, request, old] {
        if (alive.alive()) {
            restartAfterStop(request);
        }
    });
}

void SyncController::restartAfterStop(std::int64_t request)
{
    if (request != m_revision) {
        return; // a later apply() has taken over
    }
    // Conflicts are re-read on every restart, even when sync is being turned off.
    refreshConflicts();
    const core::SyncSettings& settings = m_deps.store.settings().sync;
    switch (settings.mode) {
    case Mode::off:
        setState(State::off());
        record("sync off");
        return;
    // makeCouchEngine sets the failed state itself when it returns none, so nothing else is needed
    // here.
    case Mode::couchDB: {
        std::string label;
        auto engine = makeCouchEngine(label);
        if (engine) {
            run(std::move(engine), label, request);
        }
        return;
    }
    case Mode::folder:
        break;
    }
    if (settings.folderPath.empty()) {
        setState(State::failed(noFolderSentence));
        return;
    }
    const fs::path folder(settings.folderPath);
    std::error_code ec;
    // An error while checking counts as a missing folder.
    if (!fs::exists(folder, ec)) {
        setState(State::failed(missingFolderSentence));
        return;
    }
    std::shared_ptr<sync::LibrarySyncing> engine;
    if (m_deps.makeFolderEngine) {
        engine = m_deps.makeFolderEngine(folder, stateDirectory(), conflictsDirectory());
    } else {
        engine = sync::FolderLibrarySync::make(m_deps.store, folder, stateDirectory(), conflictsDirectory(), true,
                                               sync::SyncContext{m_main, &m_deps.clock, &m_deps.samples, &m_workers});
    }
    // The label is the folder's own name, whatever the path above it.
    fs::path named = folder.lexically_normal();
    // A path ending in a separator, such as "/media/drive/Sync/", has no filename; its parent_path
    // "/media/drive/Sync" gives the label "Sync".
    if (!named.has_filename()) {
        named = named.parent_path();
    }
    run(std::move(engine), named.filename().string(), request);
}

void SyncController::run(std::shared_ptr<sync::LibrarySyncing> engine, const std::string& label, std::int64_t request)
{
    // Every callback below checks the guard's token, so one firing after the controller is gone
    // does nothing.
    setState(State::starting());
    const auto alive = m_guard.token();
    engine->onLibraryChanged = [this, alive] {
        if (!alive.alive()) {
            return;
        }
        if (m_deps.rebuildMatcher) {
            m_deps.rebuildMatcher();
        }
        refreshConflicts();
    };
    engine->log = [this, alive](const std::string& line) {
        if (alive.alive()) {
            record(line);
        }
    };
    // The callback carries this restart's number, so activity() drops reports from an engine of an
    // older restart.
    engine->onActivity = [this, alive, label, request](const sync::SyncActivity& report) {
        if (alive.alive()) {
            activity(report, label, request);
        }
    };
    engine->reconciler().onConflict = [this, alive](const fs::path& file) {
        if (alive.alive()) {
            record(std::string("sync conflict kept at ").append(file.filename().string()));
            refreshConflicts();
        }
    };
    engine->reconciler().onScriptsArrived = [this, alive](const std::vector<core::Snippet>& snippets) {
        if (alive.alive() && m_deps.scriptsArrived) {
            m_deps.scriptsArrived(snippets);
        }
    };
    // Held here until it has started: its completion holding it instead
    // would keep both for good should the answer never come (at quit).
    m_starting.push_back(engine);
    // The completion holds only a weak pointer, leaving m_starting as the engine's owner while it
    // starts.
    const std::weak_ptr<sync::LibrarySyncing> weak = engine;
    engine->start([this, alive, weak, label, request](sync::SyncResult started) {
        if (!alive.alive()) {
            return;
        }
        const auto engine = weak.lock();
        // The engine leaves m_starting whether the start succeeded or failed.
        std::erase(m_starting, engine);
        if (!engine) {
            return;
        }
        // A failure is shown and logged only when no later apply() has taken over.
        if (!started) {
            if (request == m_revision) {
                setState(State::failed(describe(started.error())));
                m_deps.recorder.error("sync start", started.error().message());
            }
            return;
        }
        // An engine that started after a newer apply() is stopped and never installed.
        if (request != m_revision) {
            engine->stop([] {});
            return;
        }
        m_active = engine;
        // A failed state set after starting(), such as a failed activity report during start-up,
        // is kept rather than replaced by running.
        if (m_state.kind != State::Kind::failed) {
            setState(State::running(label));
        }
        record(std::string("sync started: ").append(label));
    });
}

void SyncController::activity(const sync::SyncActivity& report, const std::string& label, std::int64_t request)
{
    if (request != m_revision) {
        return;
    }
    switch (report.kind) {
    case sync::SyncActivity::Kind::working:
        setWorking(true);
        break;
    case sync::SyncActivity::Kind::synced:
        setWorking(false);
        // A finished exchange records its date in the settings and sets running again, clearing an
        // earlier failure.
        m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.lastSync = report.date; });
        setState(State::running(label));
        break;
    case sync::SyncActivity::Kind::failed:
        setWorking(false);
        setState(State::failed(report.message));
        break;
    }
    // Conflicts are re-read after every report, since an exchange may have set versions aside.
    refreshConflicts();
}

void SyncController::syncNow(std::function<void()> done)
{
    // With no engine, done is called straight after apply() posts the restart, not when the
    // restart has finished.
    if (!m_active) {
        apply();
        if (done) {
            done();
        }
        return;
    }
    setWorking(true);
    const auto alive = m_guard.token();
    // done is called even when the controller has gone; only the working flag needs it alive.
    m_active->syncNow([this, alive, done = std::move(done)] {
        if (alive.alive()) {
            setWorking(false);
        }
        if (done) {
            done();
        }
    });
}

void SyncController::networkChanged()
{
    if (m_active) {
        m_active->networkChanged();
    }
}

void SyncController::setMode(Mode mode)
{
    // Choosing off while already off does nothing, not even a restart.
    if (mode == Mode::off && m_deps.store.settings().sync.mode == Mode::off) {
        return;
    }
    std::string problem;
    const auto account = mode == Mode::couchDB ? storedAccount(problem) : std::nullopt;
    // Off and folder, and CouchDB without a usable account, store the mode directly; for CouchDB
    // the restart's makeCouchEngine then shows the problem.
    if (!account) {
        // Without a server there is nothing to ask: the restart says so.
        setNotReadyNote(false);
        m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.mode = mode; });
        apply();
        return;
    }
    // The readiness check runs on the workers and answers on the main thread.
    setState(State::starting());
    const auto alive = m_guard.token();
    const std::string database = sync::couch::databaseName(m_deps.store.settings().sync.couchLibrary);
    CloudLibrarySync::readiness(
        *account, database, m_workers, m_main, [this, alive](CloudLibrarySync::Readiness readiness) {
            if (!alive.alive()) {
                return;
            }
            // When not ready, the stored mode is left unchanged and the note explains why; apply()
            // still restarts with the unchanged mode. Ready and unknown both store CouchDB mode.
            if (readiness.kind == CloudLibrarySync::Readiness::Kind::notReady) {
                record("CouchDB chosen, database not ready");
                setNotReadyNote(true);
            } else {
                setNotReadyNote(false);
                m_deps.store.editSettings([](core::Settings& settings) { settings.sync.mode = Mode::couchDB; });
            }
            apply();
        });
}

void SyncController::setNotReadyNote(bool note)
{
    if (m_notReadyNote != note) {
        m_notReadyNote = note;
        Q_EMIT changed();
    }
}

std::optional<CouchAccount> SyncController::storedAccount(std::string& problem) const
{
    const core::SyncSettings& settings = m_deps.store.settings().sync;
    // An empty server gives noServerSentence; an address that does not parse gives the parser's
    // sentence.
    if (settings.couchServer.empty()) {
        problem = noServerSentence;
        return std::nullopt;
    }
    auto address = sync::couch::ServerAddress::parse(settings.couchServer);
    if (!address) {
        problem = address.error();
        return std::nullopt;
    }
    CouchAccount account;
    account.base = address->base;
    // The user field wins over a user in the address, and a keyring password wins over one in the
    // address.
    account.user = settings.couchUser.empty() ? address->user : settings.couchUser;
    account.password = address->password;
    if (m_keychain) {
        if (auto stored = m_keychain->read(passwordAccount)) {
            account.password = std::move(*stored);
        }
    }
    account.makeTransport = m_makeTransport;
    return account;
}

std::shared_ptr<sync::LibrarySyncing> SyncController::makeCouchEngine(std::string& label)
{
    std::string problem;
    auto account = storedAccount(problem);
    if (!account) {
        setState(State::failed(problem));
        return nullptr;
    }
    // The label is the host of the server address.
    label = sync::couch::ServerAddress::parse(account->base).value().host;
    const std::string database = sync::couch::databaseName(m_deps.store.settings().sync.couchLibrary);
    auto engine = CloudLibrarySync::make(m_deps.store, stateDirectory(), conflictsDirectory(), database,
                                         std::move(*account), true,
                                         sync::SyncContext{m_main, &m_deps.clock, &m_deps.samples, &m_workers});
    return engine;
}

SyncController::CouchAccountFields SyncController::couchAccount() const
{
    const core::SyncSettings& settings = m_deps.store.settings().sync;
    // hasPassword only asks whether the keyring holds an entry; the password itself is not read.
    return {settings.couchServer, settings.couchUser, settings.couchLibrary,
            m_keychain && m_keychain->has(passwordAccount)};
}

std::optional<std::string> SyncController::saveCouchAccount(const std::string& server, const std::string& user,
                                                            const std::optional<std::string>& password,
                                                            const std::string& library)
{
    std::string address = server;
    if (!address.empty()) {
        auto parsed = sync::couch::ServerAddress::parse(address);
        if (!parsed) {
            return parsed.error();
        }
        // A password in the address is refused; the address is stored as its parsed base.
        if (!parsed->password.empty()) {
            return std::string("Put the password in its own field, not in the address.");
        }
        address = parsed->base;
    }
    std::string name = library;
    // Trailing spaces are trimmed and an empty name becomes "Library": "Work  " is stored as
    // "Work", "  " as "Library".
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    if (name.empty()) {
        name = "Library";
    }
    // The password is written before the settings, so a keyring failure returns its sentence and
    // leaves the settings as they were.
    if (password) {
        if (!m_keychain) {
            return platform::KeychainError{platform::KeychainError::Code::noSecretService, {}}.message();
        }
        if (auto written = m_keychain->write(passwordAccount, *password); !written) {
            return written.error().message();
        }
    }
    const core::SyncSettings& before = m_deps.store.settings().sync;
    // Any given password counts as a change, even an unchanged one, so saving a password always
    // leads to a restart in CouchDB mode.
    const bool changedAccount = password.has_value() || before.couchServer != address || before.couchUser != user
        || before.couchLibrary != name;
    if (changedAccount) {
        m_deps.store.editSettings([&](core::Settings& settings) {
            settings.sync.couchServer = address;
            settings.sync.couchUser = user;
            settings.sync.couchLibrary = name;
        });
        accountChanged();
    }
    return std::nullopt;
}

void SyncController::accountChanged()
{
    if (m_deps.store.settings().sync.mode != Mode::couchDB) {
        return;
    }
    record("CouchDB account changed");
    apply();
}

void SyncController::checkCouchAccount(const std::string& server, const std::string& user,
                                       const std::optional<std::string>& password, const std::string& library,
                                       std::function<void(std::string, bool)> done)
{
    // The check uses the fields as given, not the stored ones; for the password the given one
    // wins, then the keyring's, then the address's.
    auto address = sync::couch::ServerAddress::parse(server);
    if (!address) {
        done(address.error(), false);
        return;
    }
    CouchAccount account;
    account.base = address->base;
    account.user = user.empty() ? address->user : user;
    account.password = address->password;
    if (password) {
        account.password = *password;
    } else if (m_keychain) {
        account.password = m_keychain->read(passwordAccount).value_or(account.password);
    }
    account.makeTransport = m_makeTransport;
    const std::string database = sync::couch::databaseName(library.empty() ? std::string("Library") : library);
    const auto alive = m_guard.token();
    CloudLibrarySync::readiness(account, database, m_workers, m_main,
                                [alive, done = std::move(done)](CloudLibrarySync::Readiness readiness) {
                                    if (!alive.alive()) {
                                        return;
                                    }
                                    switch (readiness.kind) {
                                    case CloudLibrarySync::Readiness::Kind::ready:
                                        done("Ready: the server can hold the library's database.", true);
                                        return;
                                    case CloudLibrarySync::Readiness::Kind::notReady:
                                        done("Not ready: the library's database does not exist, and this user may "
                                             "not create it. Ask the server's administrator.",
                                             false);
                                        return;
                                    case CloudLibrarySync::Readiness::Kind::unknown:
                                        done(readiness.reason, false);
                                        return;
                                    }
                                });
}

std::size_t SyncController::setAsideCount() const
{
    // Counts snippets, not files: two conflict files with 3 and 1 set-aside snippets give 4.
    std::size_t count = 0;
    for (const auto& conflict : m_conflicts) {
        count += conflict.pairs.size();
    }
    return count;
}

void SyncController::refreshConflicts()
{
    auto fresh = SyncConflicts::list(conflictsDirectory(), m_deps.store);
    // The whole list is compared, so changed() fires only when something really differs.
    if (fresh != m_conflicts) {
        m_conflicts = std::move(fresh);
        Q_EMIT changed();
    }
}

void SyncController::useSetAside(const Conflict& conflict)
{
    auto group = SyncConflicts::read(conflict.file);
    if (!group) {
        std::string reason = group.error().message();
        // The trailing period is dropped so the sentence reads as one, e.g. "File unreadable."
        // becomes "Could not use that version: File unreadable. It is still kept."
        if (!reason.empty() && reason.back() == '.') {
            reason.pop_back();
        }
        setState(State::failed("Could not use that version: " + reason + ". It is still kept."));
        m_deps.recorder.error("adopt conflict", group.error().message());
        return;
    }
    // After adopting, the matcher is rebuilt because triggers may have changed; only then is the
    // file retired, while a failed read above leaves it in place.
    SyncConflicts::adopt(std::move(group.value()), m_deps.store, m_deps.clock.now());
    if (m_deps.rebuildMatcher) {
        m_deps.rebuildMatcher();
    }
    retire(conflict);
    record("used the set-aside version in " + conflict.file.filename().string());
}

void SyncController::retire(const Conflict& conflict)
{
    // The trash folder comes from the library layout; the refresh removes the entry, or keeps it
    // when the move failed.
    SyncConflicts::retire(conflict.file, m_deps.store.layout().trashDirectory());
    refreshConflicts();
}

void SyncController::choose(const fs::path& folder)
{
    // The folder is stored before the mode, so the restart from apply() finds both in place.
    m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.folderPath = folder.string(); });
    m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.mode = Mode::folder; });
    apply();
}

} // namespace typlark::app
