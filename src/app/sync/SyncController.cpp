// SPDX-License-Identifier: GPL-3.0-or-later
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include "app/sync/SyncController.h"

#include "sync/FolderLibrarySync.h"
#include "sync/LibraryReconciler.h"

namespace typlark::app {

namespace fs = std::filesystem;
using Mode = core::SyncSettings::Mode;

SyncController::SyncController(Dependencies deps)
    : m_deps(std::move(deps))
    , m_main(std::make_shared<sync::MainThread>(m_deps.scheduler))
{
}

SyncController::~SyncController()
{
    // Work still running on an engine's thread finds the way back closed.
    m_main->close();
    *m_alive = false;
}

fs::path SyncController::stateDirectory() const
{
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
    const std::int64_t request = ++m_revision;
    std::weak_ptr<bool> alive = m_alive;
    m_deps.scheduler.post([this, alive, request] {
        if (alive.lock()) {
            restart(request);
        }
    });
}

void SyncController::stop()
{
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
    auto old = std::move(m_active);
    if (!old) {
        restartAfterStop(request);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    old->stop([this, alive, request, old] {
        if (alive.lock()) {
            restartAfterStop(request);
        }
    });
}

void SyncController::restartAfterStop(std::int64_t request)
{
    if (request != m_revision) {
        return; // a later apply() has taken over
    }
    const core::SyncSettings& settings = m_deps.store.settings().sync;
    switch (settings.mode) {
    case Mode::off:
        setState(State::off());
        record("sync off");
        return;
    case Mode::iCloud:
        // This build has no cloud engine: the probe for it answers no.
        setState(State::failed("This copy of Typlark cannot use iCloud. Use a sync folder instead."));
        return;
    case Mode::folder:
        break;
    }
    if (settings.folderPath.empty()) {
        setState(State::failed(noFolderSentence));
        return;
    }
    const fs::path folder(settings.folderPath);
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        setState(State::failed(missingFolderSentence));
        return;
    }
    std::shared_ptr<sync::LibrarySyncing> engine;
    if (m_deps.makeFolderEngine) {
        engine = m_deps.makeFolderEngine(folder, stateDirectory(), conflictsDirectory());
    } else {
        engine = sync::FolderLibrarySync::make(m_deps.store, folder, stateDirectory(), conflictsDirectory(), true,
                                               sync::SyncContext{m_main, &m_deps.clock, &m_deps.samples});
    }
    // The label is the folder's own name, whatever the path above it.
    fs::path named = folder.lexically_normal();
    if (!named.has_filename()) {
        named = named.parent_path();
    }
    run(std::move(engine), named.filename().string(), request);
}

void SyncController::run(std::shared_ptr<sync::LibrarySyncing> engine, const std::string& label, std::int64_t request)
{
    setState(State::starting());
    std::weak_ptr<bool> alive = m_alive;
    engine->onLibraryChanged = [this, alive] {
        if (alive.lock() && m_deps.rebuildMatcher) {
            m_deps.rebuildMatcher();
        }
    };
    engine->onActivity = [this, alive, label, request](const sync::SyncActivity& report) {
        if (alive.lock()) {
            activity(report, label, request);
        }
    };
    engine->reconciler().onConflict = [this, alive](const fs::path& file) {
        if (alive.lock()) {
            record(std::string("sync conflict kept at ").append(file.filename().string()));
        }
    };
    engine->reconciler().onScriptsArrived = [this, alive](const std::vector<core::Snippet>& snippets) {
        if (alive.lock() && m_deps.scriptsArrived) {
            m_deps.scriptsArrived(snippets);
        }
    };
    engine->start([this, alive, engine, label, request](sync::SyncResult started) {
        if (!alive.lock()) {
            return;
        }
        if (!started) {
            if (request == m_revision) {
                setState(State::failed(describe(started.error())));
                m_deps.recorder.error("sync start", started.error().message());
            }
            return;
        }
        if (request != m_revision) {
            engine->stop([] {});
            return;
        }
        m_active = engine;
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
        m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.lastSync = report.date; });
        setState(State::running(label));
        break;
    case sync::SyncActivity::Kind::failed:
        setWorking(false);
        setState(State::failed(report.message));
        break;
    }
}

void SyncController::syncNow(std::function<void()> done)
{
    if (!m_active) {
        apply();
        if (done) {
            done();
        }
        return;
    }
    setWorking(true);
    std::weak_ptr<bool> alive = m_alive;
    m_active->syncNow([this, alive, done = std::move(done)] {
        if (alive.lock()) {
            setWorking(false);
        }
        if (done) {
            done();
        }
    });
}

void SyncController::setMode(Mode mode)
{
    if (mode == Mode::off && m_deps.store.settings().sync.mode == Mode::off) {
        return;
    }
    m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.mode = mode; });
    apply();
}

void SyncController::choose(const fs::path& folder)
{
    m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.folderPath = folder.string(); });
    m_deps.store.editSettings([&](core::Settings& settings) { settings.sync.mode = Mode::folder; });
    apply();
}

} // namespace typlark::app
