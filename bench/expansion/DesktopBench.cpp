// SPDX-License-Identifier: GPL-3.0-or-later
// On the test desktop:
//  - the delay a key held by the listener sees before it reaches the focused
//    window, against the same key with no listener running;
//  - the whole expansion: from the key that ends the abbreviation to a
//    100-character snippet in a real Qt field.
//   scripts/test-desktop.sh build/bench/expansion/bench_expansion_desktop

#include "core/SnippetStore.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>

#include "DesktopHarness.h"
#include "EventLoopWait.h"
#include "app/DesktopExpansion.h"
#include "core/Clock.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/X11KeyInjector.h"
#include "platform/linux/X11KeyTap.h"

using namespace typlark;
using namespace std::chrono_literals;

namespace {

// Runs two benchmarks on an X display. BM_HeldKeyDelay posts Tab through XTEST to a bare focused
// window, with and without an X11KeyTap that holds tab, and times each press until the window sees
// a KeyPress. BM_WholeExpansion stores one 100-character snippet under "hundred", starts the
// DesktopExpansion controller and launches a Qt target. A separate injector then types ";hundred"
// followed by Tab, and the code times until the field file holds the snippet. Both pass their
// samples to percentiles, which sorts a copy and reads p50 at index size/2 and p99 at min(size-1,
// size*99/100); 300 samples give indexes 150 and 297.
void percentiles(benchmark::State& state, std::vector<double> samples, const char* unit)
{
    // When a benchmark skipped before its first sample, no counters are set and the empty vector
    // is never indexed.
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    state.counters[std::string("p50_") + unit] = samples[samples.size() / 2];
    state.counters[std::string("p99_") + unit] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// A bare window of our own that takes the focus and reports key presses.
struct Window {
    // The window has its own display connection, separate from the one that posts keys, so it
    // reads only its own events.
    Display* display = XOpenDisplay(nullptr);
    ::Window window = 0;
    Window()
    {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
        XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
        XMapWindow(display, window);
        XEvent event;
        // X can give the focus only to a viewable window, so the constructor blocks until
        // MapNotify arrives, which StructureNotifyMask selects.
        do {
            XNextEvent(display, &event);
        } while (event.type != MapNotify);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        // XSync waits until the server has handled the focus request, so the first timed key
        // already goes to this window.
        XSync(display, False);
    }
    ~Window()
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    // Waits for the next key press; false after a second without one.
    bool nextPress()
    {
        // XPending is busy-polled without sleeping, so no wake-up delay of a blocking wait is
        // added to the sample; non-key events are read and dropped.
        const auto deadline = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyPress) {
                    return true;
                }
            }
        }
        return false;
    }
};

void BM_HeldKeyDelay(benchmark::State& state)
{
    // Argument 0 gives the baseline with no listener, and 1 runs the same key with the tap holding
    // it.
    const bool listening = state.range(0) != 0;
    Window target;
    Display* poster = XOpenDisplay(nullptr);
    const auto tab = XKeysymToKeycode(poster, XStringToKeysym("Tab"));
    std::unique_ptr<platform::X11KeyTap> tap;
    if (listening) {
        tap = std::make_unique<platform::X11KeyTap>("", std::vector<std::uint32_t>{});
        // The handler passes every key and only tab is set as a held character, so the tap's hold
        // on Tab is the only difference from the baseline.
        tap->setHandler([](const platform::KeyEvent&) { return platform::KeyDecision::pass; });
        tap->setHeldCharacters({"\t"});
        tap->start();
        // Timing starts only once the tap reports it is running.
        test::waitUntil([&] { return tap->isRunning(); }, 5s);
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Press and release are queued with no delay and flushed together; only the press is
        // awaited at the window.
        XTestFakeKeyEvent(poster, tab, True, 0);
        XTestFakeKeyEvent(poster, tab, False, 0);
        XFlush(poster);
        if (!target.nextPress()) {
            state.SkipWithError("the key never arrived");
            break;
        }
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        micros.push_back(took.count());
        state.SetIterationTime(took.count() / 1e6);
    }
    percentiles(state, micros, "us");
    // The tap is stopped before the posting connection is closed.
    tap.reset();
    XCloseDisplay(poster);
}
BENCHMARK(BM_HeldKeyDelay)->Arg(0)->Arg(1)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The desktop member holds references to the store, recorder, clock and scheduler declared above
// it. Members are destroyed in reverse order, so it goes first, and the target process is ended
// before any of them.
struct Expansion {
    std::filesystem::path root;
    core::SystemClock clock;
    platform::QtScheduler scheduler;
    std::unique_ptr<core::SnippetStore> store;
    std::unique_ptr<core::FlightRecorder> recorder;
    std::unique_ptr<app::DesktopExpansion> desktop;
    std::unique_ptr<test::ChildProcess> target;
    std::string output;
};

std::string fieldText(const Expansion& e)
{
    return test::readFile(e.output).value_or("");
}

void BM_WholeExpansion(benchmark::State& state)
{
    Expansion e;
    e.root = test::scratchDir("bench-expansion");
    e.store = std::make_unique<core::SnippetStore>(core::StoreLayout(e.root), 500ms, e.scheduler, e.clock);
    (void)e.store->load();
    std::string text;
    // This is the same filler as EngineBench: 100 characters, with a space at every tenth.
    for (int i = 0; i < 100; ++i) {
        text += static_cast<char>(i % 10 == 9 ? ' ' : 'a' + i % 26);
    }
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    core::Snippet snippet;
    snippet.id = core::Uuid::random();
    snippet.abbreviation = "hundred";
    snippet.content = text;
    group.snippets.push_back(snippet);
    e.store->add(group);
    e.store->editSettings([](core::Settings& s) { s.undoSeconds = 0; });
    e.recorder = std::make_unique<core::FlightRecorder>(core::StoreLayout(e.root), 10'000'000, 3);
    e.desktop = std::make_unique<app::DesktopExpansion>(
        app::DesktopExpansion::Context{*e.store, *e.recorder, e.clock, e.scheduler, "com.fernquist.typlark", {}});
    auto& controller = e.desktop->controller();
    controller.start();
    // The controller's tap must be running before any key is typed; otherwise ";hundred" could
    // pass unseen.
    test::waitUntil(
        test::runningEvents, [&] { return controller.tapRunning(); }, 5s, 0ms);

    e.output = e.root.string() + "/field.txt";
    const std::string title = "typlark-bench-expansion-" + std::to_string(::getpid());
    e.target = std::make_unique<test::ChildProcess>(std::vector<std::string>{TYPLARK_QT_TARGET, title, e.output});
    const auto window = test::waitForWindow(title, e.target.get());
    if (!window || !test::focusWindow(*window)
        || !test::waitUntil([&] { return std::filesystem::exists(e.output + ".focus"); }, 10s)) {
        state.SkipWithError("the target window did not come up");
        return;
    }
    // A user's keyboard: a connection of its own, whose keys are not ours.
    auto user = platform::X11KeyInjector::open(nullptr, nullptr);
    std::vector<double> millis;
    for (auto _ : state) {
        e.target->send("clear");
        test::waitUntil(
            test::runningEvents, [&] { return fieldText(e).empty(); }, 5s, 0ms);
        (void)user->typeText(";hundred", 0us);
        // sync makes the typed keys reach the server before the wait starts.
        user->sync();
        test::waitUntil(
            test::runningEvents, [&] { return fieldText(e) == ";hundred"; }, 5s, 0ms);
        // Timing starts at the Tab, the key that ends the abbreviation, after ";hundred" is
        // confirmed in the field.
        const auto start = std::chrono::steady_clock::now();
        (void)user->pressKey(platform::keysym::tab, 0, 0us);
        user->sync();
        test::waitUntil(
            test::runningEvents, [&] { return fieldText(e) == text; }, 10s, 0ms);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        // On failure the recorder's entries are dumped to stderr, the last outcome is added to the
        // error text, and the loop stops.
        if (fieldText(e) != text) {
            const auto why = "the snippet did not arrive: " + fieldText(e) + " ("
                + controller.lastOutcome().value_or("no outcome") + ")";
            for (const auto& entry : e.recorder->entries()) {
                std::cerr << entry.dump() << "\n";
            }
            state.SkipWithError(why.c_str());
            break;
        }
        millis.push_back(took.count());
        // Milliseconds are converted to seconds for the manual iteration time.
        state.SetIterationTime(took.count() / 1000);
        // Let the expansion finish before the next one.
        test::waitUntil(
            test::runningEvents, [&] { return !controller.expanding(); }, 5s, 0ms);
    }
    // Percentiles cover only the iterations that completed.
    percentiles(state, millis, "ms");
    if (controller.lastOutcome()) {
        state.SetLabel(*controller.lastOutcome());
    }
    // The controller is stopped before e is destroyed.
    controller.stop();
}
BENCHMARK(BM_WholeExpansion)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::cerr << "bench_expansion_desktop skipped: it needs an X display (run it under scripts/test-desktop.sh)\n";
        return 0;
    }
    // The QGuiApplication exists for all benchmarks, which build their Qt schedulers inside.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
