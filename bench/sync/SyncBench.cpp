// SPDX-License-Identifier: GPL-3.0-or-later
// Targets: merge and syncEquals of two 10,000-snippet groups with 1 % changed
// under 20 ms; pendingUploads over 200 groups of 100 snippets under 10 ms;
// readRemote over 2,000 unchanged files under 30 ms; the first snapshot of
// 20,000 snippets under 1 s; loading 500 shadows under 200 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/ManualScheduler.h"
#include "core/SampleLibrary.h"
#include "core/SnippetStore.h"
#include "core/StoreTempDir.h"
#include "sync/FolderSyncEngine.h"
#include "sync/GroupMerge.h"
#include "sync/LibraryReconciler.h"
#include "sync/ShadowStore.h"

using namespace typlark;
using namespace std::chrono_literals;

namespace {

// A fixed instant, so every group and snippet made here carries the same stamps on every run.
const core::Date kT0 = core::Date{} + std::chrono::seconds(1'741'944'413);

// Every snippet gets the same created and modified stamps, with abbreviations ";s0", ";s1" and so
// on.
core::SnippetGroup makeGroup(int snippets)
{
    core::SnippetGroup g;
    g.id = core::Uuid::random();
    g.name = "Group";
    g.createdAt = kT0;
    g.modifiedAt = kT0;
    for (int i = 0; i < snippets; ++i) {
        core::Snippet s;
        s.id = core::Uuid::random();
        s.abbreviation = ";s" + std::to_string(i);
        s.label = "Snippet " + std::to_string(i);
        s.content = "Some text of a snippet, long enough to look real: " + std::to_string(i);
        s.createdAt = kT0;
        s.modifiedAt = kT0;
        g.snippets.push_back(std::move(s));
    }
    return g;
}

core::SnippetGroup changedOnePercent(core::SnippetGroup g, const std::string& text)
{
    // Changes every hundredth snippet from index 0: for 10,000 snippets that is 100 of them (0,
    // 100, ..., 9900), each stamped 10 s later.
    for (std::size_t i = 0; i < g.snippets.size(); i += 100) {
        g.snippets[i].content = text;
        g.snippets[i].modifiedAt = kT0 + 10s;
    }
    return g;
}

void writeGroup(const std::filesystem::path& file, const core::SnippetGroup& g)
{
    (void)core::AtomicFile::write(core::Document<core::SnippetGroup>(1, g).encode(), file);
}

} // namespace

static void BM_Merge10k(benchmark::State& state)
{
    const auto base = makeGroup(10'000);
    const auto local = changedOnePercent(base, "here");
    auto remote = base;
    // The remote edits indices 50, 150, ..., which never overlap the local edits, and leaves their
    // modified stamps at kT0.
    for (std::size_t i = 50; i < remote.snippets.size(); i += 100) {
        remote.snippets[i].content = "there";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sync::GroupMerge::merge(base, local, remote));
    }
}
BENCHMARK(BM_Merge10k)->Unit(benchmark::kMillisecond);

static void BM_SyncEquals10k(benchmark::State& state)
{
    const auto a = makeGroup(10'000);
    auto b = a;
    // The two groups differ only in the last of 10,000 snippets.
    b.snippets.back().content = "changed at the end";
    for (auto _ : state) {
        benchmark::DoNotOptimize(sync::syncEquals(a, b));
    }
}
BENCHMARK(BM_SyncEquals10k)->Unit(benchmark::kMillisecond);

static void BM_PendingUploads200x100(benchmark::State& state)
{
    test::TempDir dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    core::SampleLibrary samples;
    core::SnippetStore store(core::StoreLayout(dir.path()), 500ms, scheduler, clock);
    sync::LibraryReconciler reconciler(store, dir / "sync" / "folder-x", dir / "sync" / "conflicts", samples, clock);
    for (int i = 0; i < 200; ++i) {
        auto g = makeGroup(100);
        // Each group is put into the store from sync and then confirmed to the reconciler, so the
        // timed call runs against 200 groups of 100 snippets.
        store.replaceFromSync(g);
        reconciler.confirmed(g);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(reconciler.pendingUploads());
    }
}
BENCHMARK(BM_PendingUploads200x100)->Unit(benchmark::kMillisecond);

namespace {

// A folder engine on a manual queue whose main-thread posts run at once.
struct EngineRig {
    EngineRig()
        : scheduler(clock)
        , main(std::make_shared<sync::MainThread>(scheduler))
    {
        // File watching is off and the queue is manual, so engine work runs only when settle
        // drains it.
        sync::FolderSyncEngine::Options options;
        options.watches = false;
        options.queue = core::SerialQueue::Mode::manual;
        engine = sync::FolderSyncEngine::make(folder.path(), main, clock, workers, options);
        // The handlers call done at once and do nothing else.
        engine->handlers([](auto, auto, auto done) { done(); });
        engine->start([](sync::SyncResult) {});
        // Settling after start runs the start-up work before any benchmark uses the rig.
        settle();
    }
    // The main-thread poster is closed when the rig is destroyed.
    ~EngineRig() { main->close(); }
    void settle()
    {
        // The engine queue is drained first so that any main-thread posts it makes are queued
        // before the scheduler runs them.
        engine->queue().drain();
        scheduler.runPending();
    }

    // Members are built in this order, so the clock exists before the scheduler, and the scheduler
    // before main, which takes it.
    test::TempDir folder;
    sync::SyncWorkers workers;
    core::ManualClock clock;
    core::ManualScheduler scheduler;
    std::shared_ptr<sync::MainThread> main;
    std::shared_ptr<sync::FolderSyncEngine> engine;
};

} // namespace

static void BM_ReadRemote2000Unchanged(benchmark::State& state)
{
    EngineRig rig;
    for (int i = 0; i < 2000; ++i) {
        const auto g = makeGroup(5);
        writeGroup(rig.folder / "groups" / (g.id.toString() + ".json"), g);
    }
    // One snapshot before timing reads all 2,000 files, so every timed read finds them unchanged.
    rig.engine->snapshot([](auto) {});
    rig.settle();
    for (auto _ : state) {
        rig.engine->readRemoteForTesting([] {});
        rig.settle();
    }
}
BENCHMARK(BM_ReadRemote2000Unchanged)->Unit(benchmark::kMillisecond);

static void BM_FirstSnapshot20000Snippets(benchmark::State& state)
{
    test::TempDir folder;
    for (int i = 0; i < 200; ++i) {
        const auto g = makeGroup(100);
        writeGroup(folder / "groups" / (g.id.toString() + ".json"), g);
    }
    for (auto _ : state) {
        // Building the engine and its helpers is excluded from the timing; only the snapshot and
        // running its queued work are measured.
        state.PauseTiming();
        sync::SyncWorkers workers;
        core::ManualClock clock;
        core::ManualScheduler scheduler(clock);
        auto main = std::make_shared<sync::MainThread>(scheduler);
        sync::FolderSyncEngine::Options options;
        options.watches = false;
        options.queue = core::SerialQueue::Mode::manual;
        auto engine = sync::FolderSyncEngine::make(folder.path(), main, clock, workers, options);
        std::size_t groups = 0;
        state.ResumeTiming();
        engine->snapshot([&](sync::FolderSyncEngine::Snapshot s) { groups = s.groups.size(); });
        engine->queue().drain();
        scheduler.runPending();
        benchmark::DoNotOptimize(groups);
        // Tear-down is paused too, and main is closed before the engine is released.
        state.PauseTiming();
        main->close();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSnapshot20000Snippets)->Unit(benchmark::kMillisecond);

static void BM_Load500Shadows(benchmark::State& state)
{
    test::TempDir dir;
    {
        sync::ShadowStore shadows(dir.path());
        for (int i = 0; i < 500; ++i) {
            shadows.save(makeGroup(20));
        }
    }
    for (auto _ : state) {
        // Each pass opens a new ShadowStore over the same folder, so the whole load is measured
        // every time.
        sync::ShadowStore shadows(dir.path());
        benchmark::DoNotOptimize(shadows.ids().size());
    }
}
BENCHMARK(BM_Load500Shadows)->Unit(benchmark::kMillisecond);
