// SPDX-License-Identifier: GPL-3.0-or-later
// Time of one accessibility replace of a 200-character snippet in a Qt
// field, from the call to the verified outcome; and of the lookup of the
// focused field, the first a tracker makes (every application on the bus and
// its process, then the search: what a tracker prepared at start has done
// already) and a repeated one. Run it on the test desktop:
//   scripts/test-desktop.sh build/bench/accessibility/bench_accessibility
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Unicode.h"
#include "engine/AXReplaceEngine.h"
#include "platform/atspi/AtspiTestApps.h"
#include "platform/linux/atspi/AtspiFocusTracker.h"

using namespace typlark;
using namespace typlark::test;

namespace {

// 200 characters over two lines, with an emoji.
std::string snippet()
{
    std::string text = "Best regards,\n";
    while (core::unicode::graphemeCount(text) < 198) {
        text += "lorem ipsum ";
    }
    while (core::unicode::graphemeCount(text) > 198) {
        text.pop_back();
    }
    return text + " \U0001F642";
}

// A focus tracker and the Qt test application with its window focused, or
// none with the benchmark skipped where the test desktop cannot give them.
struct FocusedQtApp {
    std::unique_ptr<platform::atspi::AtspiFocusTracker> tracker;
    std::unique_ptr<ChildApp> qt;
};

std::optional<FocusedQtApp> startFocusedQtApp(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs the test desktop (scripts/test-desktop.sh)");
        return std::nullopt;
    }
    auto started = platform::atspi::AtspiFocusTracker::start();
    if (!started) {
        state.SkipWithError("no accessibility bus");
        return std::nullopt;
    }
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    auto qt = std::make_unique<ChildApp>(std::vector<std::string>{TYPLARK_ATSPI_QT_APP, "-platform", "xcb"});
    const std::string ready = qt->readLine();
    if (ready.rfind("ready ", 0) != 0) {
        state.SkipWithError("the Qt test application did not start");
        return std::nullopt;
    }
    const std::string focus = "timeout 10 xdotool windowfocus --sync " + ready.substr(6);
    if (std::system(focus.c_str()) != 0) {
        state.SkipWithError("the Qt window did not take focus");
        return std::nullopt;
    }
    return FocusedQtApp{std::move(started).value(), std::move(qt)};
}

void replaceInQtField(benchmark::State& state, const char* field)
{
    auto app = startFocusedQtApp(state);
    if (!app) {
        return;
    }
    auto& tracker = *app->tracker;
    auto& qt = *app->qt;
    const std::string before = "Dear Sam, ;sig";
    const std::string set = std::string("set ") + field + " " + std::to_string(core::unicode::utf16Length(before)) + " "
        + hex(before);
    if (qt.ask(set) != "ok" || qt.ask(std::string("focus ") + field) != std::string("focused ") + field
        || !waitUntil(
            runningGLib,
            [&] {
                auto e = tracker.current();
                return e && e->value() == before;
            },
            10s)) {
        state.SkipWithError("the Qt field did not take focus");
        return;
    }

    GLibScheduler scheduler;
    core::SystemClock clock;
    engine::AXReplaceEngine engine(tracker, scheduler, clock);
    const engine::ExpansionRequest request{";sig", snippet(), "", std::nullopt, 0, std::nullopt};
    for (auto _ : state) {
        state.PauseTiming();
        if (qt.ask(set) != "ok") {
            state.SkipWithError("the Qt field could not be reset");
            break;
        }
        state.ResumeTiming();
        std::optional<engine::ExpansionOutcome> outcome;
        engine.expand(request, [&](engine::ExpansionOutcome o) { outcome = std::move(o); });
        while (!outcome) {
            g_main_context_iteration(nullptr, TRUE);
        }
        if (!outcome->succeeded()) {
            state.SkipWithError(outcome->reason().value_or("not inserted").c_str());
            break;
        }
    }
}

// The focused Qt line edit looked up by a new tracker (`first`), or again by
// the same one.
void lookUpFocusedField(benchmark::State& state, bool first)
{
    auto app = startFocusedQtApp(state);
    if (!app) {
        return;
    }
    auto& tracker = *app->tracker;
    if (app->qt->ask("focus line") != "focused line"
        || !waitUntil(
            runningGLib, [&] { return tracker.current() != nullptr; }, 10s)) {
        state.SkipWithError("the Qt field did not take focus");
        return;
    }
    // The last iteration's tracker goes while the time is paused.
    std::unique_ptr<platform::atspi::AtspiFocusTracker> fresh;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            fresh.reset();
            auto made = platform::atspi::AtspiFocusTracker::start();
            if (!made) {
                state.SkipWithError("no accessibility bus");
                break;
            }
            fresh = std::move(made).value();
            state.ResumeTiming();
        }
        if (!(first ? fresh.get() : &tracker)->current()) {
            state.SkipWithError("the focused field was not found");
            break;
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(lookUpFocusedField, first, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(lookUpFocusedField, repeated, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(replaceInQtField, line_edit, "line")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(replaceInQtField, plain_text_edit, "plain")->Unit(benchmark::kMillisecond)->UseRealTime();
