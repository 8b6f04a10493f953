// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string>

#include "TempDir.h"
#include "app/welcome/WelcomeWindowController.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SampleLibrary.h"
#include "core/SnippetStore.h"

using namespace typlark;

namespace {

// A library of 10,000 snippets in 50 groups, and the welcome state over it.
struct Library {
    // Members are built in declaration order. The clock comes before the scheduler, the folder and
    // layout come before the store, and the store takes the scheduler and clock, so reordering
    // these lines would hand the store unconstructed parts.
    test::TempDir dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    core::StoreLayout layout{dir.path()};
    core::SnippetStore store{layout, std::chrono::milliseconds(500), scheduler, clock};
    core::FlightRecorder recorder{layout, 1'000'000, 2};
    core::SampleLibrary samples;

    // The store is loaded from the empty temporary folder first, and its result is discarded. The
    // groups are then added to that loaded library.
    explicit Library(int snippets)
    {
        (void)store.load();
        for (int g = 0; g < 50; ++g) {
            core::SnippetGroup group;
            group.id = core::Uuid::random();
            group.name = "Group " + std::to_string(g);
            group.prefixMode = core::PrefixMode::global;
            // Integer division: 10,000 gives 200 snippets per group. A count that is not a
            // multiple of 50 loses its remainder; 120 gives 2 per group, 100 in all.
            for (int i = 0; i < snippets / 50; ++i) {
                core::Snippet s;
                s.id = core::Uuid::random();
                // Group and index both appear in the abbreviation (group 3, item 17 gives
                // "ab3x17"), so no two abbreviations collide across groups.
                s.abbreviation = "ab" + std::to_string(g) + "x" + std::to_string(i);
                s.content = "Text number " + std::to_string(i);
                group.snippets.push_back(std::move(s));
            }
            store.add(std::move(group));
        }
    }
    app::WelcomeState::Services services()
    {
        return app::WelcomeState::Services{store, recorder, clock, samples, nullptr, {}, {}, {}, {}, {}, {}};
    }
};

} // namespace

// One keystroke in the try-it field's model (target: under 1 ms).
static void BM_TryItKeystroke(benchmark::State& state)
{
    Library library(10'000);
    app::WelcomeState welcome(library.services());
    // Seven keys cycle through i++ % 7, so each feed continues the same typed sequence rather than
    // restarting it.
    const char* keys[] = {";", "a", "b", "1", "x", "2", " "};
    int i = 0;
    for (auto _ : state) {
        auto match = welcome.tryIt().feed(keys[i++ % 7]);
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(BM_TryItKeystroke)->Unit(benchmark::kMicrosecond);

// Rebuilding its matcher when the step shows (target: under 50 ms).
static void BM_TryItRebuild(benchmark::State& state)
{
    Library library(10'000);
    app::WelcomeState welcome(library.services());
    for (auto _ : state) {
        // Each iteration rebuilds over the same unchanged library, so the timing is the full
        // rebuild cost.
        welcome.tryIt().rebuild();
    }
}
BENCHMARK(BM_TryItRebuild)->Unit(benchmark::kMillisecond);

// From nothing to the first painted frame of the welcome window (target:
// under 300 ms).
static void BM_WelcomeFirstPaint(benchmark::State& state)
{
    Library library(10'000);
    for (auto _ : state) {
        // A fresh controller each iteration counts construction in the first-paint time.
        auto controller = std::make_unique<app::WelcomeWindowController>(library.services(), app::WelcomeHooks{},
                                                                         app::WelcomeWindowController::Dependencies{});
        controller->show(app::WelcomePane::welcome);
        // grab() renders the window into a pixmap, which forces the first paint to happen inside
        // the timed region.
        QPixmap frame = controller->window().grab();
        benchmark::DoNotOptimize(frame);
        // Teardown is excluded from the timing. Sending DeferredDelete events runs any deleteLater
        // deletions now, so they do not pile up across iterations.
        state.PauseTiming();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WelcomeFirstPaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, so the platform plugin is chosen without needing a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The widget benchmarks need a QApplication, so it exists before any benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
