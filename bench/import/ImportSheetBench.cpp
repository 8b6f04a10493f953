// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QApplication>

#include "TempDir.h"
#include "app/import/ImportModel.h"
#include "app/import/ImportSheet.h"
#include "core/BackupManager.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

using namespace typlark;

namespace {

// 10,000 snippets in 300 groups, as a reader would hand them over.
importers::ImportPlan bigPlan()
{
    importers::ImportPlan plan;
    plan.format = "Espanso";
    plan.source = "espanso";
    const core::Date now = core::currentDate();
    // Up to 34 snippets per group, numbered across the plan: groups 0 to 293 fill up to 9,995,
    // group 294 takes 9,996 to 9,999, and groups 295 to 299 stay empty because g * 34 is already
    // past 10,000.
    for (int g = 0; g < 300; ++g) {
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = "Group " + std::to_string(g);
        group.createdAt = now;
        group.modifiedAt = now;
        for (int i = 0; i < 34 && g * 34 + i < 10'000; ++i) {
            core::Snippet snippet;
            snippet.id = core::Uuid::random();
            snippet.abbreviation = ":s" + std::to_string(g * 34 + i);
            snippet.content = "Snippet text " + std::to_string(i);
            group.snippets.push_back(std::move(snippet));
            // Only the first snippet of a group is flagged, so the 295 groups with snippets give
            // 295 flags, keyed by snippet id.
            if (i == 0) {
                plan.flagged[group.snippets.back().id] = {"A macro kept as written."};
            }
        }
        plan.groups.push_back(std::move(group));
    }
    return plan;
}

// The result of a finished reading reaching the model, the sheet rebuilt
// for the preview and painted.
void BM_PlanToPaintedPreview(benchmark::State& state)
{
    test::TempDir dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    const core::StoreLayout layout(dir.path());
    core::SnippetStore store(layout, std::chrono::milliseconds(500), scheduler, clock);
    (void)store.load();
    core::FlightRecorder recorder(layout, 1'000'000, 2);
    const core::BackupManager backups(layout);
    const importers::ImportPlan plan = bigPlan();

    std::function<void()> pending;
    app::ImportServices services;
    services.store = &store;
    services.recorder = &recorder;
    services.backups = &backups;
    services.scheduler = &scheduler;
    // The reading itself is the readers' benchmark: here it has finished.
    services.runInBackground = [&](std::function<void()> job) { pending = std::move(job); };
    // Every path yields the same prebuilt plan, returned by value.
    services.plan = [&](const std::filesystem::path&) -> importers::PlanResult { return plan; };
    app::ImportModel model(services);
    app::ImportSheet sheet(model, [] {});
    // Shown and painted once before timing, so no timed grab is the sheet's first paint.
    sheet.show();
    (void)sheet.grab();

    for (auto _ : state) {
        // Untimed: reset the model, let Qt delete what the last round queued with deleteLater,
        // start a preview and finish its reading at once.
        state.PauseTiming();
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        model.preview("espanso");
        pending();
        state.ResumeTiming();
        // Timed: the work the finished reading left on the scheduler, then one painted frame.
        scheduler.runPending();
        QPixmap frame = sheet.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_PlanToPaintedPreview)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so Qt paints offscreen and needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
