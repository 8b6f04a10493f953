// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sync/SyncConflicts.h"
#include "core/Clock.h"
#include "core/FlightRecorder.h"
#include "core/LifetimeGuard.h"
#include "core/SampleLibrary.h"
#include "core/Scheduler.h"
#include "core/SyncSettings.h"
#include "sync/LibrarySyncing.h"
#include "sync/MainThread.h"
#include "sync/SyncWorkers.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::platform {
class Keychain;
}

namespace typlark::sync::couch {
class HttpTransport;
struct CouchAccount;
} // namespace typlark::sync::couch

namespace typlark::app {

// The application's owner of sync: runs at most one library engine for the
// library's sync settings, wires its callbacks into the application and
// publishes what the rest shows (the state with its sentence, whether an
// exchange is under way). Every restart makes a new engine; a revision
// number lets only the latest restart install its engine and report.
// GUI thread only.
class SyncController : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { off, starting, running, failed };
        Kind kind = Kind::off;
        // The label while running, the sentence when failed.
        std::string text;

        static State off() { return {}; }
        static State starting() { return {Kind::starting, {}}; }
        static State running(std::string label) { return {Kind::running, std::move(label)}; }
        static State failed(std::string message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const State&) const = default;
    };

    using Conflict = SyncConflict;

    // The CouchDB account as the Sync pane shows it; the password stays in
    // the keyring.
    struct CouchAccountFields {
        std::string server;
        std::string user;
        std::string library;
        bool hasPassword = false;
    };

    // Makes the CouchDB transport of an account; tests give a fake one.
    using TransportFactory =
        std::function<std::shared_ptr<sync::couch::HttpTransport>(const sync::couch::CouchAccount&)>;

    // Makes the folder engine; tests put their own engines in its place.
    using FolderEngineFactory = std::function<std::shared_ptr<sync::LibrarySyncing>(
        const std::filesystem::path& folder, const std::filesystem::path& stateDirectory,
        const std::filesystem::path& conflictsDirectory)>;

    struct Dependencies {
        core::SnippetStore& store;
        core::FlightRecorder& recorder;
        core::Scheduler& scheduler;
        const core::Clock& clock;
        const core::SampleLibrary& samples;
        // After remote changes reached the library: triggers may have moved.
        std::function<void()> rebuildMatcher;
        // Snippets whose script arrived or changed through sync.
        std::function<void(const std::vector<core::Snippet>&)> scriptsArrived;
        // Empty: the real folder engine.
        FolderEngineFactory makeFolderEngine;
    };

    explicit SyncController(Dependencies deps);
    ~SyncController() override;
    SyncController(const SyncController&) = delete;
    SyncController& operator=(const SyncController&) = delete;

    // Makes the running engine match the settings; returns at once.
    void apply();
    // Takes the running engine out and stops it; state and revision stay.
    void stop();
    // An immediate exchange, or a restart when no engine runs.
    void syncNow(std::function<void()> done = {});
    // The computer's network changed: the running engine stops waiting out
    // a backoff for a server it could not reach.
    void networkChanged();
    // The user's choice of mode. CouchDB first asks whether the server can
    // hold the library's database: when it cannot, the mode stays and
    // notReadyNote says why.
    void setMode(core::SyncSettings::Mode mode);
    // The user picked a sync folder: folder mode with it.
    void choose(const std::filesystem::path& folder);

    // Where the password of the CouchDB account is kept (none: nowhere, so
    // saving one fails with a sentence).
    void setKeychain(platform::Keychain* keychain) { m_keychain = keychain; }
    void setTransportFactory(TransportFactory factory) { m_makeTransport = std::move(factory); }

    CouchAccountFields couchAccount() const;
    // Stores the account (the password in the keyring when one is given);
    // a change restarts CouchDB sync. Returns the problem's sentence.
    std::optional<std::string> saveCouchAccount(const std::string& server, const std::string& user,
                                                const std::optional<std::string>& password, const std::string& library);
    // Asks whether the server can hold the library's database; `done` gets
    // the answer's sentence and whether it is ready. No password given: the
    // stored one.
    void checkCouchAccount(const std::string& server, const std::string& user,
                           const std::optional<std::string>& password, const std::string& library,
                           std::function<void(std::string, bool)> done);
    // The account was changed elsewhere: restarts CouchDB sync.
    void accountChanged();
    bool notReadyNote() const { return m_notReadyNote; }
    void setNotReadyNote(bool note);

    // Set-aside conflicts of sync/conflicts, newest first.
    const std::vector<Conflict>& conflicts() const { return m_conflicts; }
    // How many set-aside snippets there are (the pairs of all entries).
    std::size_t setAsideCount() const;
    void refreshConflicts();
    void useSetAside(const Conflict& conflict);
    void retire(const Conflict& conflict);

    const State& state() const { return m_state; }
    bool working() const { return m_working; }
    // The running engine; none while stopped or starting.
    sync::LibrarySyncing* active() const { return m_active.get(); }
    std::int64_t revision() const { return m_revision; }

    // The sync state folder and its conflicts folder under the library root.
    std::filesystem::path stateDirectory() const;
    std::filesystem::path conflictsDirectory() const;

    // The sentence for an engine's start failure.
    static std::string describe(const sync::SyncError& error);

    static constexpr const char* noFolderSentence = "No folder chosen yet.";
    static constexpr const char* noServerSentence =
        "No CouchDB server is set up yet. Enter its address under Settings \u25b8 Sync.";
    static constexpr const char* passwordAccount = "couchdb-password";
    static constexpr const char* missingFolderSentence =
        "The sync folder is missing. Reconnect the drive or choose the folder again.";

signals:
    // The state or the working flag changed.
    void changed();

private:
    void restart(std::int64_t request);
    void restartAfterStop(std::int64_t request);
    void run(std::shared_ptr<sync::LibrarySyncing> engine, const std::string& label, std::int64_t request);
    void activity(const sync::SyncActivity& report, const std::string& label, std::int64_t request);
    void setState(State state);
    void setWorking(bool working);
    void record(const std::string& message);
    std::optional<sync::couch::CouchAccount> storedAccount(std::string& problem) const;
    std::shared_ptr<sync::LibrarySyncing> makeCouchEngine(std::string& label);

    Dependencies m_deps;
    // The engines' threads: made first so they go last, once no engine is
    // left to keep a queue open.
    sync::SyncWorkers m_workers;
    std::shared_ptr<sync::MainThread> m_main;
    core::LifetimeGuard m_guard;
    State m_state;
    bool m_working = false;
    std::shared_ptr<sync::LibrarySyncing> m_active;
    // Engines told to start that have not answered yet.
    std::vector<std::shared_ptr<sync::LibrarySyncing>> m_starting;
    std::int64_t m_revision = 0;
    platform::Keychain* m_keychain = nullptr;
    TransportFactory m_makeTransport;
    bool m_notReadyNote = false;
    std::vector<Conflict> m_conflicts;
};

} // namespace typlark::app
