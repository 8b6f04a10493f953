// SPDX-License-Identifier: GPL-3.0-or-later
// Time from `expand` until the text is in a real Qt field, per engine and
// length. Needs the test desktop:
//   scripts/test-desktop.sh build/bench/engine/bench_engine

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>
#include <iostream>

#include "DesktopHarness.h"
#include "EventLoopWait.h"
#include "core/Clock.h"
#include "engine/ExpansionRouter.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace std::chrono_literals;

namespace {

// Measures, for each insertion engine and text length, how long it takes from asking an
// ExpansionRouter to expand a text until that text shows in the output file of a Qt target window.
// main checks for an X display, starts the target child process, focuses its window and waits for
// the ".focus" file beside the output. Only then does it build the Qt clipboard and the X11 key
// injector and run the benchmarks. The file-scope desktop pointer hands this shared setup to
// insert, which clears the field, expands, waits for both the text and the result, and reports
// manual time with per-character and engine-reported counters.
struct Desktop {
    std::unique_ptr<test::ChildProcess> target;
    std::string output;
    core::SystemClock clock;
    platform::QtScheduler scheduler;
    std::unique_ptr<platform::QtClipboard> clipboard;
    std::unique_ptr<platform::X11KeyInjector> keys;
};

// Set by main before any benchmark runs and dereferenced without a check, so the benchmarks can
// only run after main assigns it.
Desktop* desktop = nullptr;

std::string fieldText()
{
    // An unreadable or absent file reads as an empty string, so it counts as an empty field when
    // insert waits for a clear.
    return test::readFile(desktop->output).value_or("");
}

// ASCII filler, or characters a US layout lacks (each chunk of 20 needs a
// remap burst).
std::string filler(int length, bool remapped)
{
    // Seven non-ASCII characters are cycled, each appended as its UTF-8 bytes, so `length` counts
    // characters, not bytes: length 9 gives é ü ß Ω → å ø é ü.
    static const std::vector<std::string> foreign{"\u00e9", "\u00fc", "\u00df", "\u03a9", "\u2192", "\u00e5", "\u00f8"};
    std::string out;
    for (int i = 0; i < length; ++i) {
        if (remapped) {
            out += foreign[static_cast<std::size_t>(i) % foreign.size()];
        } else {
            // Every tenth character (i = 9, 19, …) is a space and the rest are 'a' + i % 26, so
            // length 12 gives "abcdefghi kl".
            out += static_cast<char>(i % 10 == 9 ? ' ' : 'a' + i % 26);
        }
    }
    return out;
}

void insert(benchmark::State& state, engine::Strategy strategy, bool remapped)
{
    const int length = static_cast<int>(state.range(0));
    const auto text = filler(length, remapped);
    const engine::EngineEnvironment environment{*desktop->keys, *desktop->clipboard, desktop->clock,
                                                desktop->scheduler};
    auto router = engine::ExpansionRouter::only(strategy, environment);
    const engine::InjectionPolicy policy{{}, 400, engine::InjectionPolicy::defaultKeyEventsFirst()};
    double engineMillis = 0;
    double totalMillis = 0;
    int runs = 0;
    for (auto _ : state) {
        if (remapped) {
            // Every burst starts from the plain layout, so each one remaps.
            desktop->keys->restoreNow();
        }
        desktop->target->send("clear");
        // The field must be empty before timing starts; otherwise the equality check after expand
        // could match text left from the previous run.
        test::waitUntil(
            test::runningEvents, [] { return fieldText().empty(); }, 5s, 0ms);

        // The clock starts only after the clear is confirmed, so clearing time is not counted.
        const auto start = std::chrono::steady_clock::now();
        std::optional<engine::ExpansionResult> result;
        // The callback only stores the result, which the code polls for below rather than reading
        // it right after expand returns.
        router->expand({"", text, "", std::nullopt, 0, std::nullopt}, policy,
                       [&](engine::ExpansionResult r) { result = std::move(r); });
        test::waitUntil(
            test::runningEvents, [&] { return fieldText() == text; }, 20s, 0ms);
        // Elapsed time stops when the text appears, which is not when the engine returns; that is
        // why engine_ms is kept apart.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The pasteboard engine finishes after the text is in, once it has
        // put the clipboard back.
        test::waitUntil(
            test::runningEvents, [&] { return result.has_value(); }, 5s, 0ms);
        // A missing result, a failed result, or a field that changed after completion aborts the
        // benchmark, and the counters then cover only the earlier runs.
        if (!result || !result->succeeded() || fieldText() != text) {
            state.SkipWithError("the text did not arrive");
            break;
        }
        engineMillis += result->milliseconds;
        totalMillis += elapsed.count() * 1000.0;
        ++runs;
        // With UseManualTime this value, in seconds, becomes the iteration time instead of the
        // loop's own wall time.
        state.SetIterationTime(elapsed.count());
    }
    if (runs > 0) {
        // Example: five runs totalling 1,000 ms at length 200 give 1000 / 5 / 200 = 1 ms per
        // character.
        state.counters["ms_per_char"] = totalMillis / runs / length;
        // What the router reports: the time until the engine returned.
        state.counters["engine_ms"] = engineMillis / runs;
    }
}

void BM_KeyEvents(benchmark::State& state)
{
    insert(state, engine::Strategy::keyEvents, false);
}
void BM_KeyEventsRemapped(benchmark::State& state)
{
    insert(state, engine::Strategy::keyEvents, true);
}
void BM_Pasteboard(benchmark::State& state)
{
    insert(state, engine::Strategy::pasteboard, false);
}

// Each registration runs exactly five iterations per length; the remapped variant stops at 200
// characters.
BENCHMARK(BM_KeyEvents)->Arg(20)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeyEventsRemapped)->Arg(20)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Pasteboard)->Arg(20)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Without DISPLAY the program returns 0, so a run outside the test desktop counts as skipped,
    // not failed.
    if (!std::getenv("DISPLAY")) {
        std::cerr << "bench_engine skipped: it needs an X display (run it under scripts/test-desktop.sh)\n";
        return 0;
    }
    QGuiApplication app(argc, argv);
    Desktop d;
    desktop = &d;
    const auto dir = test::scratchDir("bench-engine");
    // The process id in the title keeps waitForWindow from finding the window of another run.
    const std::string title = "typlark-bench-" + std::to_string(::getpid());
    d.output = dir + "/field.txt";
    d.target = std::make_unique<test::ChildProcess>(std::vector<std::string>{TYPLARK_QT_TARGET, title, d.output});
    const auto window = test::waitForWindow(title, d.target.get());
    // All three must hold: the window is found, it takes the focus, and the ".focus" file appears
    // within ten seconds.
    if (!window || !test::focusWindow(*window)
        || !test::waitUntil([&] { return std::filesystem::exists(d.output + ".focus"); }, 10s)) {
        std::cerr << "the target window did not come up\n";
        return 1;
    }
    d.clipboard = std::make_unique<platform::QtClipboard>();
    // The injector is given the scheduler's address; a null result ends the run with status 1.
    d.keys = platform::X11KeyInjector::open(nullptr, &d.scheduler);
    if (!d.keys) {
        std::cerr << "no XTEST on this display\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    d.keys.reset();
    d.target.reset();
    return 0;
}
