// SPDX-License-Identifier: GPL-3.0-or-later
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "QtPath.h"
#include "app/sync/ControllerSyncStatus.h"
#include "app/sync/ScriptAllowance.h"
#include "app/sync/SyncController.h"
#include "core/Document.h"
#include "core/ManualScheduler.h"
#include "core/StoreTempDir.h"
#include "sync/LibraryReconciler.h"

#include <QSettings>

using namespace typlark;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using State = app::SyncController::State;
using Mode = core::SyncSettings::Mode;

namespace {

// An engine whose start the test completes by hand.
class FakeEngine final : public sync::LibrarySyncing {
public:
    // Builds a real LibraryReconciler over the test's store, with its state in a "fake" subfolder
    // and set-aside files in a "conflicts" subfolder of the state path the controller passes in.
    // The controller thus gets a working reconciler, while start, stop and sync stay under the
    // test's control.
    FakeEngine(core::SnippetStore& store, const fs::path& state, const core::SampleLibrary& samples,
               const core::Clock& clock)
        : m_reconciler(store, state / "fake", state / "conflicts", samples, clock)
    {
    }
    sync::LibraryReconciler& reconciler() override { return m_reconciler; }
    // Keeps the completion instead of calling it, so the engine stays in its starting phase until
    // the test calls finishStart. This lets the tests drive late and stale completions step by
    // step.
    void start(std::function<void(sync::SyncResult)> done) override { pendingStart = std::move(done); }
    void stop(std::function<void()> done) override
    {
        // Counts each stop and answers at once, so tests can check that a replaced or quitting
        // engine was stopped exactly once.
        ++stops;
        done();
    }
    void localSaved(const GroupIDs&) override { }
    void localRemoved(const GroupIDs&) override { }
    void syncNow(std::function<void()> done) override { done(); }

    // Moves the stored completion out before calling it, so pendingStart is empty afterwards. A
    // second call would invoke an empty std::function, which throws std::bad_function_call. With
    // the default result, the tests below expect the controller to reach running.
    void finishStart(sync::SyncResult result = {})
    {
        auto done = std::move(pendingStart);
        done(result);
    }
    // Passes an activity through the base class's report, standing in for the progress reports a
    // real engine would send.
    void say(const sync::SyncActivity& activity) { report(activity); }

    std::function<void(sync::SyncResult)> pendingStart;
    int stops = 0;

private:
    sync::LibraryReconciler m_reconciler;
};

// Reads the flight recorder's JSON-lines file and collects each line's "message" field. Parsing
// with exceptions off turns a malformed line into a non-object, so such lines are skipped, as are
// lines without "message". A missing file gives an empty list.
std::vector<std::string> messages(const fs::path& log)
{
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_object() && json.contains("message")) {
            out.push_back(json["message"].get<std::string>());
        }
    }
    return out;
}

} // namespace

class SyncControllerTest : public ::testing::Test {
protected:
    // Members are built in declaration order (root, clock, scheduler, samples, store, recorder),
    // so each initializer may use the ones before it. Scheduled work runs only when a test calls
    // runPending.
    SyncControllerTest()
        : scheduler(clock)
        , store(core::StoreLayout(root.path()), 500ms, scheduler, clock)
        , recorder(core::StoreLayout(root.path()), 1'000'000, 1)
    {
        EXPECT_TRUE(store.load());
        // The factory builds a FakeEngine over the state path the controller picks and keeps a
        // shared pointer to it, so tests can count how many engines apply() made and drive each
        // one. The rebuild callback only counts calls.
        controller = std::make_unique<app::SyncController>(app::SyncController::Dependencies{
            store,
            recorder,
            scheduler,
            clock,
            samples,
            [this] { ++rebuilds; },
            {},
            [this](const fs::path&, const fs::path& state, const fs::path&) {
                auto engine = std::make_shared<FakeEngine>(store, state, samples, clock);
                engines.push_back(engine);
                return engine;
            }});
    }
    void useFolder(const fs::path& folder)
    {
        // Changes only the settings and does not call apply(), so each test chooses when the
        // controller reacts.
        store.editSettings([&](core::Settings& s) {
            s.sync.mode = Mode::folder;
            s.sync.folderPath = folder.string();
        });
    }
    std::vector<std::string> log()
    {
        // Flushes first, so every message recorded so far is in the file before it is read.
        recorder.flushState();
        return messages(root / "diagnostics" / "flight.jsonl");
    }

    test::TempDir root;
    test::TempDir syncFolder;
    core::ManualClock clock;
    core::ManualScheduler scheduler;
    core::SampleLibrary samples;
    core::SnippetStore store;
    core::FlightRecorder recorder;
    std::unique_ptr<app::SyncController> controller;
    std::vector<std::shared_ptr<FakeEngine>> engines;
    int rebuilds = 0;
};

TEST_F(SyncControllerTest, OffIsRecordedOnce)
{
    controller->apply();
    // apply() takes effect only once pending work runs. Untouched settings settle on off and log
    // "sync off" once, and setting off again adds no entry.
    scheduler.runPending();
    EXPECT_EQ(controller->state(), State::off());
    EXPECT_EQ(log(), std::vector<std::string>{"sync off"});
    controller->setMode(Mode::off); // nothing to do
    scheduler.runPending();
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(SyncControllerTest, TwoAppliesMakeOneEngineAndOldReportsAreIgnored)
{
    useFolder(syncFolder.path() / "Snippets");
    fs::create_directories(syncFolder.path() / "Snippets");
    controller->apply();
    controller->apply();
    // Two applies before the scheduler runs still make only one engine.
    scheduler.runPending();
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(controller->state(), State::starting());
    engines[0]->finishStart();
    EXPECT_EQ(controller->active(), engines[0].get());
    EXPECT_EQ(controller->state(), State::running("Snippets"));
    EXPECT_EQ(log().back(), "sync started: Snippets");

    // A restart replaces the engine; the old one's reports change nothing.
    controller->apply();
    scheduler.runPending();
    EXPECT_EQ(engines[0]->stops, 1);
    ASSERT_EQ(engines.size(), 2u);
    engines[1]->finishStart();
    // A failure from the replaced engine 0 arrives after engine 1 has started and leaves the state
    // running.
    engines[0]->say(sync::SyncActivity::failed("stale"));
    EXPECT_EQ(controller->state(), State::running("Snippets"));

    // A start that completes after a newer apply() is stopped, not installed.
    controller->apply();
    scheduler.runPending();
    ASSERT_EQ(engines.size(), 3u);
    controller->apply();
    // The second apply came while engine 2 was still starting, so finishing engine 2 stops it
    // instead of installing it. The following runPending then makes engine 3.
    engines[2]->finishStart();
    EXPECT_EQ(engines[2]->stops, 1);
    scheduler.runPending();
    ASSERT_EQ(engines.size(), 4u);

    // Quitting stops the running engine at once and leaves the state alone.
    engines[3]->finishStart();
    const auto before = controller->state();
    // stop() acts without runPending: engine 3 is stopped once and active is cleared, but the
    // state is kept.
    controller->stop();
    EXPECT_EQ(engines[3]->stops, 1);
    EXPECT_EQ(controller->active(), nullptr);
    EXPECT_EQ(controller->state(), before);
}

TEST_F(SyncControllerTest, ActivityReports)
{
    useFolder(syncFolder.path());
    controller->apply();
    scheduler.runPending();
    auto& engine = *engines.at(0);
    // A failure reported while starting survives the start.
    engine.say(sync::SyncActivity::working());
    EXPECT_TRUE(controller->working());
    engine.say(sync::SyncActivity::failed("Could not write to the sync folder: no space"));
    // The failure reported during the start remains the state after a successful start, and
    // working is cleared. The log still records the start, naming the folder by its last path
    // component.
    engine.finishStart();
    EXPECT_EQ(controller->state(), State::failed("Could not write to the sync folder: no space"));
    EXPECT_FALSE(controller->working());
    EXPECT_EQ(log().back(), "sync started: " + syncFolder.path().filename().string());

    // A synced report stores its time as lastSync in the store's settings and leaves the state
    // running.
    engine.say(sync::SyncActivity::synced(clock.now()));
    EXPECT_EQ(store.settings().sync.lastSync, clock.now());
    EXPECT_EQ(controller->state().kind, State::Kind::running);

    // The engine's library-changed signal reaches the rebuild callback once.
    engine.onLibraryChanged();
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(SyncControllerTest, FolderSentences)
{
    controller->setMode(Mode::folder);
    scheduler.runPending();
    EXPECT_EQ(controller->state(), State::failed("No folder chosen yet."));

    // Choosing a folder that does not exist keeps folder mode, does not create the folder and
    // makes no engine.
    controller->choose(syncFolder.path() / "gone");
    scheduler.runPending();
    EXPECT_EQ(controller->state(),
              State::failed("The sync folder is missing. Reconnect the drive or choose the folder again."));
    EXPECT_FALSE(fs::exists(syncFolder.path() / "gone"));
    EXPECT_EQ(store.settings().sync.mode, Mode::folder);
    EXPECT_TRUE(engines.empty());

    // A failed start says why.
    controller->choose(syncFolder.path());
    scheduler.runPending();
    // The SyncError text becomes both the failed state's sentence and the log's "sync start:"
    // entry, and no engine is left active.
    engines.at(0)->finishStart(sync::SyncError("The folder cannot be written."));
    EXPECT_EQ(controller->state(), State::failed("The folder cannot be written."));
    EXPECT_EQ(controller->active(), nullptr);
    EXPECT_EQ(log().back(), "sync start: The folder cannot be written.");
}

// An engine whose start never answers (the app quits first) is freed with
// the controller: the completion it keeps must not hold it.
TEST_F(SyncControllerTest, AnEngineStillStartingGoesWithTheController)
{
    useFolder(syncFolder.path());
    controller->apply();
    scheduler.runPending();
    ASSERT_EQ(engines.size(), 1u);
    ASSERT_TRUE(engines.at(0)->pendingStart);
    // Once the controller is gone, the test's vector must hold the only reference. So neither the
    // controller nor the stored completion may keep a shared pointer to the engine.
    controller.reset();
    EXPECT_EQ(engines.at(0).use_count(), 1);
}

TEST_F(SyncControllerTest, SyncNowWithoutAnEngineRestarts)
{
    useFolder(syncFolder.path());
    // With no engine, syncNow does not report working. The restart it asks for makes an engine
    // only when pending work runs.
    controller->syncNow();
    EXPECT_FALSE(controller->working());
    scheduler.runPending();
    EXPECT_EQ(engines.size(), 1u);
}

// The Sync pane's view of the set-aside files is the controller's list: the
// same files, the stamp read as a date, each version beside the library's.
TEST_F(SyncControllerTest, SettingsSeeTheControllersConflictsWithTheirDates)
{
    core::Snippet mine;
    mine.id = core::Uuid::random();
    mine.abbreviation = "sig";
    mine.content = "Mine";
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = "Mail";
    group.snippets = {mine};
    store.add(group);
    auto other = mine;
    other.content = "Theirs";
    // The set-aside copy shares the group and snippet ids but says "Theirs", so the pane pairs it
    // with the library's "Mine".
    auto setAside = group;
    setAside.snippets = {other};
    fs::create_directories(controller->conflictsDirectory());
    // The group id plus ".conflict-" and a stamp with dashes in the time; the test expects it read
    // back as 2024-05-01T10:11:12Z.
    const std::string name = group.id.toString() + ".conflict-2024-05-01T10-11-12.json";
    // Written as a schema-version-1 document, the same envelope the store uses for its own group
    // files.
    std::ofstream(controller->conflictsDirectory() / name) << core::Document<core::SnippetGroup>(1, setAside).encode();
    // Set-aside names on a pipe and on a link to a device: passed over, not
    // waited on or streamed, and left as they are.
    const auto pipe = controller->conflictsDirectory() / (group.id.toString() + ".conflict-2024-05-01T10-11-13.json");
    // Opening a FIFO for reading blocks until a writer appears, so the listing must not open it;
    // the test checks it is still a fifo afterwards.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto zero = controller->conflictsDirectory() / (group.id.toString() + ".conflict-2024-05-01T10-11-14.json");
    // Reading through this link would never reach an end of file, so it must be passed over
    // without being streamed.
    fs::create_symlink("/dev/zero", zero);

    app::ControllerSyncStatus status(*controller, store);
    const auto conflicts = status.conflicts();
    // Of the three set-aside names, only the regular file is listed.
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].file.filename().string(), name);
    EXPECT_EQ(conflicts[0].groupName, "Mail");
    EXPECT_EQ(conflicts[0].labels, std::vector<std::string>{"sig"});
    ASSERT_TRUE(conflicts[0].when.has_value());
    EXPECT_EQ(core::iso8601(*conflicts[0].when), "2024-05-01T10:11:12Z");
    using Pair = app::SyncStatus::Conflict::Pair;
    const std::vector<Pair> pairs{Pair{std::string("Mine"), "Theirs"}};
    EXPECT_EQ(conflicts[0].pairs, pairs);
    // The controller's own list carries the same parsed stamp as the pane's view.
    ASSERT_EQ(controller->conflicts().size(), 1u);
    EXPECT_EQ(controller->conflicts()[0].when, conflicts[0].when);
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(zero));
}

TEST(ScriptAllowance, HeldUntilAllowedAndOnlyForTheScriptThatArrived)
{
    const test::TempDir dir;
    QSettings settings(test::qtPath(dir / "defaults.ini"), QSettings::IniFormat);
    app::ScriptAllowance allowance(settings);
    core::Snippet s;
    s.id = core::Uuid::random();
    s.rare().script = core::SnippetScript{core::SnippetScript::Language::shell, "echo one", 5};
    // A snippet that was never held is not held; this is the case of a script written on this
    // computer.
    EXPECT_FALSE(allowance.isHeld(s)); // written here

    allowance.hold(s);
    EXPECT_TRUE(allowance.isHeld(s));
    auto editedHere = s;
    editedHere.rare().script->body = "echo mine";
    // Being held is tied to the script as it arrived, so a local edit of the body no longer counts
    // as held.
    EXPECT_FALSE(allowance.isHeld(editedHere));

    allowance.allow(s);
    EXPECT_FALSE(allowance.isHeld(s));
    allowance.hold(s); // the same script again: already allowed
    // Once allowed, holding the same script again does not hold it, but a body changed elsewhere
    // is held again.
    EXPECT_FALSE(allowance.isHeld(s));
    auto changedThere = s;
    changedThere.rare().script->body = "echo two";
    allowance.hold(changedThere);
    EXPECT_TRUE(allowance.isHeld(changedThere));
    // The allowance is kept in the given QSettings file, whose path has no "groups" in it.
    EXPECT_FALSE(settings.fileName().contains(QStringLiteral("groups")));
}
