// SPDX-License-Identifier: GPL-3.0-or-later
// What an idle Typlark costs, on the test desktop:
//  - its own wake-ups (voluntary and involuntary context switches of all its
//    threads) and CPU time (the threads' scheduler run time), read from
//    /proc over TYPLARK_IDLE_SECONDS (default 10; use 60 for the figure);
//  - what it costs other applications: 200 characters typed with plain
//    XTest into a GTK entry, with nothing else running, beside an idle
//    Typlark, and beside one that has just expanded in that entry (a GTK
//    application reports every key to the accessibility bus while it has a
//    client there: anyone listening for events, or anyone who asked it
//    anything and is still connected).
//   scripts/test-desktop.sh build/bench/idle/bench_idle

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "RunningTyplark.h"
#include "TestLibrary.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool onDesktop(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs the test desktop (scripts/test-desktop.sh)");
        return false;
    }
    return true;
}

// The context switches and CPU nanoseconds of every thread of a process.
struct ProcessCost {
    long long switches = 0;
    long long cpuNanos = 0;
};

ProcessCost costOf(int pid)
{
    ProcessCost cost;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string key;
        long long value = 0;
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                cost.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
            }
        }
        // First field: time spent on a CPU, in nanoseconds.
        std::ifstream schedstat(task.path() / "schedstat");
        if (schedstat >> value) {
            cost.cpuNanos += value;
        }
    }
    return cost;
}

// Typlark with a small library of its own, in use (no welcome window).
struct IdleTyplark {
    RunningTyplark app{TYPLARK_EXECUTABLE, "idle-typlark"};
    bool ready = false;

    IdleTyplark()
    {
        (void)TestLibrary().snippet("sig", "Best regards,\nAda").label("Signature").inUse().write(app.root());
        // Typlark switches accessibility on for other applications the first
        // time it runs, and the session keeps it on; until then the
        // permission window is shown, and it checks again while it is open.
        (void)run("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method "
                  "org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled \"<true>\"");
        // TYPLARK_BENCH_EXECUTABLE measures another build (an older one, for
        // the figure before a change).
        if (const char* other = std::getenv("TYPLARK_BENCH_EXECUTABLE")) {
            app.setExecutable(other);
        }
        TyplarkStart how;
        how.readyWhen = {"keystroke tap created"};
        how.within = 30s;
        ready = app.start(how);
        // Start-up work (the first sync round, the tray, the areas) settles.
        std::this_thread::sleep_for(3s);
    }
};

void BM_IdleTyplark(benchmark::State& state)
{
    if (!onDesktop(state)) {
        return;
    }
    IdleTyplark app;
    if (!app.ready) {
        state.SkipWithError("typlark did not start its keyboard listener");
        return;
    }
    const char* env = std::getenv("TYPLARK_IDLE_SECONDS");
    const auto seconds = std::chrono::seconds(env ? std::max(1, std::atoi(env)) : 10);
    double wakeups = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto before = costOf(app.app.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(seconds);
        const auto after = costOf(app.app.pid());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wakeups = double(after.switches - before.switches) / elapsed;
        cpu = double(after.cpuNanos - before.cpuNanos) / 1e9 / elapsed * 100.0;
    }
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["cpu_percent"] = cpu;
}
BENCHMARK(BM_IdleTyplark)->Iterations(1)->Unit(benchmark::kSecond);

// A GTK entry that writes its text to a file on every change.
struct GtkEntry {
    std::string dir = scratchDir("gtk-typing");
    std::string title = "typlark-gtk-typing-" + std::to_string(::getpid());
    std::string output = dir + "/entry.txt";
    ChildProcess process{{"/usr/bin/python3", TYPLARK_GTK_TARGET, title, output}};
    bool ready = false;

    GtkEntry()
    {
        const auto window = waitForWindow(title, &process);
        ready = window && focusWindow(*window) && waitUntil([&] { return fs::exists(output + ".focus"); }, 10s);
    }
    std::size_t length() const { return readFile(output).value_or("").size(); }
    bool clear()
    {
        process.send("clear");
        return waitUntil([&] { return length() == 0; }, 5s, 1ms);
    }
};

enum class Beside { nothing, idleTyplark, typlarkAfterExpansion };

void tap(Display* display, KeySym sym)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), False, 0);
    XSync(display, False);
}

// 200 letters as fast as XTest takes them; the time until the entry holds
// them all.
void typeIntoGtk(benchmark::State& state, Beside beside)
{
    if (!onDesktop(state)) {
        return;
    }
    std::unique_ptr<IdleTyplark> app;
    if (beside != Beside::nothing) {
        app = std::make_unique<IdleTyplark>();
        if (!app->ready) {
            state.SkipWithError("typlark did not start its keyboard listener");
            return;
        }
    }
    GtkEntry entry;
    if (!entry.ready) {
        state.SkipWithError("the GTK entry did not get the focus");
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    if (beside == Beside::typlarkAfterExpansion) {
        // ";sig" and Tab, one key at a time as a person types.
        for (const KeySym sym : {XK_semicolon, XK_s, XK_i, XK_g}) {
            tap(display, sym);
            std::this_thread::sleep_for(20ms);
        }
        if (!waitUntil([&] { return entry.length() == 4; }, 5s, 1ms)) {
            state.SkipWithError("the abbreviation did not arrive");
            XCloseDisplay(display);
            return;
        }
        tap(display, XK_Tab);
        if (!waitUntil([&] { return readFile(entry.output).value_or("").find("Best regards") != std::string::npos; },
                       10s, 1ms)) {
            state.SkipWithError("typlark did not expand");
            XCloseDisplay(display);
            return;
        }
        // The user goes on typing a moment later.
        std::this_thread::sleep_for(1s);
    }
    std::vector<KeyCode> codes;
    for (char c = 'a'; c <= 'z'; ++c) {
        codes.push_back(XKeysymToKeycode(display, XStringToKeysym(std::string(1, c).c_str())));
    }
    constexpr std::size_t count = 200;
    std::vector<double> samples;
    for (auto _ : state) {
        if (!entry.clear()) {
            state.SkipWithError("the entry did not clear");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            XTestFakeKeyEvent(display, codes[i % codes.size()], True, 0);
            XTestFakeKeyEvent(display, codes[i % codes.size()], False, 0);
        }
        XFlush(display);
        if (!waitUntil([&] { return entry.length() >= count; }, 20s, 1ms)) {
            state.SkipWithError("not every key arrived");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    XCloseDisplay(display);
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["per_key_ms"] = samples[samples.size() / 2] / double(count);
    }
}

void BM_GtkTyping_Alone(benchmark::State& state)
{
    typeIntoGtk(state, Beside::nothing);
}
void BM_GtkTyping_BesideIdleTyplark(benchmark::State& state)
{
    typeIntoGtk(state, Beside::idleTyplark);
}
void BM_GtkTyping_BesideTyplarkAfterAnExpansion(benchmark::State& state)
{
    typeIntoGtk(state, Beside::typlarkAfterExpansion);
}
BENCHMARK(BM_GtkTyping_Alone)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTyping_BesideIdleTyplark)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTyping_BesideTyplarkAfterAnExpansion)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
