// SPDX-License-Identifier: GPL-3.0-or-later
// On the test desktop, Tab -> the whole snippet present in a real target
// (the target's text file shows it), for each engine forced by an
// application override:
//  - key events into a GTK entry and an xterm at 17, 200 and 2,000
//    characters (the longest with "→", which no key types), per character;
//  - the pasteboard into a GTK entry;
//  - a 17-character snippet with the sample library and with 28,000
//    snippets in 100 groups (does the time grow with the library?);
//  - the resident memory of the real typlark after five expansions, with
//    28,000 short snippets, 28,000 of mixed length and next to none.
//   scripts/test-desktop.sh build/bench/expansion/bench_insertion_desktop

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "EventLoopWait.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "app/DesktopExpansion.h"
#include "core/Clock.h"
#include "core/ManualScheduler.h"
#include "core/SampleLibrary.h"
#include "core/SnippetStore.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace std::chrono_literals;

namespace {

double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

enum Target { gtk, xterm };
enum Engine { automatic, keyEvents, pasteboard };
enum Library { justOurs, sample, large, mixed };

// A snippet of `length` characters: Latin-1 letters and spaces, with "→"
// every 50 characters in the longest.
std::string textOf(int length)
{
    std::string text;
    for (int i = 0; i < length; ++i) {
        if (length >= 2000 && i % 50 == 49) {
            text += "\u2192";
        } else if (i % 10 == 9) {
            text += ' ';
        } else if (i % 13 == 5) {
            text += "\u00e9";
        } else {
            text += static_cast<char>('a' + i % 26);
        }
    }
    return text;
}

std::string abbreviationFor(int length)
{
    return "zq" + std::to_string(length);
}

// 28,000 snippets in 100 groups, with abbreviations nobody types here; of
// mixed length when `mixedLengths`: six in ten a line of about 40
// characters, three a paragraph of about 300, one a letter of about 1,200
// (some 15 MB on disk, as a large library of a user's).
void addLargeLibrary(test::TestLibrary& library, bool mixedLengths)
{
    int n = 0;
    for (int g = 0; g < 100; ++g) {
        library.group(std::string("Group ").append(std::to_string(g)));
        for (int s = 0; s < 280; ++s) {
            // Appended piece by piece: GCC 12 warns (wrongly, -Wrestrict) on
            // a literal + std::string chain here.
            const auto number = std::to_string(g) + "x" + std::to_string(s);
            std::string content = std::string("Text of snippet ").append(number).append(" with a few words in it.");
            if (mixedLengths) {
                const int kind = n++ % 10;
                const std::size_t length = kind < 6 ? 40 : kind < 9 ? 300 : 1200;
                while (content.size() < length) {
                    content.append(" And a further sentence of plain words, number ")
                        .append(std::to_string(n))
                        .append(".");
                }
            }
            library.snippet(std::string("k").append(number), std::move(content))
                .label(std::string("Snippet ").append(number));
        }
    }
}

// Writes a library: the bench's snippets, the chosen extra groups, and the
// engine override for the target.
void writeLibrary(const std::filesystem::path& root, Library library, const std::string& appID, Engine engine)
{
    test::TestLibrary written;
    written.group("Bench");
    for (const int length : {17, 200, 2000}) {
        written.snippet(abbreviationFor(length), textOf(length)).label("Length " + std::to_string(length));
    }
    if (library == sample) {
        written.fill([](core::SnippetStore& store) {
            for (auto& group : core::SampleLibrary{}.groups(core::ManualClock{}.now())) {
                store.add(std::move(group));
            }
        });
    } else if (library == large || library == mixed) {
        addLargeLibrary(written, library == mixed);
    }
    (void)written.inUse()
        .settings([&](core::Settings& s) {
            s.undoSeconds = 0;
            if (engine == keyEvents) {
                s.injectionOverrides[appID] = core::InjectionChoice::keyEvents;
            } else if (engine == pasteboard) {
                s.injectionOverrides[appID] = core::InjectionChoice::pasteboard;
            }
        })
        .write(root.string());
}

// A target window whose text lands in a file: the GTK test entry, or an
// xterm that appends what it gets to the file as it comes.
struct TargetWindow {
    TargetWindow(Target target, const std::string& dir)
        : output(dir + "/field.txt")
        , title("typlark-bench-insertion-" + std::to_string(::getpid()))
        , kind(target)
    {
        std::vector<std::string> command;
        if (target == gtk) {
            command = {"/usr/bin/python3", TYPLARK_GTK_TARGET, title, output};
        } else {
            const auto script = "stty raw -echo; printf ready > '" + output + ".focus'; exec cat >> '" + output + "'";
            std::ofstream(output).flush();
            command = {"xterm", "-title",  title, "-u8", "-xrm", "xterm*allowSendEvents: true",
                       "-e",    "/bin/sh", "-c",  script};
        }
        process = std::make_unique<test::ChildProcess>(command);
        const auto window = test::waitForWindow(title, process.get());
        ready = window && test::focusWindow(*window)
            && test::waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s);
    }
    std::string text() const { return test::readFile(output).value_or(""); }
    void clear()
    {
        if (kind == gtk) {
            process->send("clear");
        } else {
            std::ofstream(output, std::ios::trunc).flush();
        }
    }
    std::string appID() const { return kind == gtk ? "gtk_entry.py" : "debian-xterm"; }

    std::string output;
    std::string title;
    Target kind;
    std::unique_ptr<test::ChildProcess> process;
    bool ready = false;
};

// Tab -> text, `state.range`: target, engine, length, library.
void BM_TabToText(benchmark::State& state)
{
    const auto target = static_cast<Target>(state.range(0));
    const auto engine = static_cast<Engine>(state.range(1));
    const auto length = static_cast<int>(state.range(2));
    const auto library = static_cast<Library>(state.range(3));
    const auto root = std::filesystem::path(test::scratchDir("bench-insertion"));
    TargetWindow window(target, root.string());
    if (!window.ready) {
        state.SkipWithError("the target window did not come up");
        return;
    }
    writeLibrary(root / "library", library, window.appID(), engine);

    core::SystemClock clock;
    platform::QtScheduler scheduler;
    core::SnippetStore store(core::StoreLayout(root / "library"), 500ms, scheduler, clock);
    (void)store.load();
    core::FlightRecorder recorder(core::StoreLayout(root / "library"), 10'000'000, 3);
    app::DesktopExpansion desktop({store, recorder, clock, scheduler, "com.fernquist.typlark", {}});
    auto& controller = desktop.controller();
    controller.start();
    test::waitUntil(
        test::runningEvents, [&] { return controller.tapRunning(); }, 5s, 0ms);
    auto user = platform::X11KeyInjector::open(nullptr, nullptr);

    // WORKAROUND: GCC 12 warns (wrongly, -Wrestrict) on a literal + std::string here.
    const auto abbreviation = std::string(1, ';').append(abbreviationFor(length));
    const auto text = textOf(length);
    std::vector<double> millis;
    int complete = 0;
    for (auto _ : state) {
        window.clear();
        test::waitUntil(
            test::runningEvents, [&] { return window.text().empty(); }, 5s, 0ms);
        (void)user->typeText(abbreviation, 0us);
        user->endBurst();
        user->sync();
        // The xterm file holds raw bytes as they came; the GTK entry its text.
        test::waitUntil(
            test::runningEvents, [&] { return window.text() == abbreviation; }, 5s, 0ms);
        const auto start = std::chrono::steady_clock::now();
        (void)user->pressKey(platform::keysym::tab, 0, 0us);
        user->endBurst();
        user->sync();
        const auto arrived = [&] {
            const auto now = window.text();
            if (target == gtk) {
                return now == text;
            }
            // The terminal gets the abbreviation, as many DELs, then the text.
            return now.size() >= text.size() && now.compare(now.size() - text.size(), text.size(), text) == 0;
        };
        test::waitUntil(test::runningEvents, arrived, 10s, 0ms);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (arrived()) {
            ++complete;
        }
        millis.push_back(took.count());
        state.SetIterationTime(took.count() / 1000);
        test::waitUntil(
            test::runningEvents, [&] { return !controller.expanding(); }, 5s, 0ms);
    }
    const double p50 = median(millis);
    state.counters["p50_ms"] = p50;
    // The first expansion of the run against the later ones: what starting
    // left for the first to set up.
    state.counters["first_ms"] = millis.empty() ? 0 : millis.front();
    state.counters["later_p50_ms"] = millis.size() > 1 ? median({millis.begin() + 1, millis.end()}) : 0;
    state.counters["ms_per_char"] = p50 / length;
    state.counters["complete"] = complete;
    state.SetLabel(controller.lastOutcome().value_or("no outcome"));
    controller.stop();
}

// target, engine, length, library
BENCHMARK(BM_TabToText)
    ->ArgNames({"target", "engine", "chars", "library"})
    ->Args({gtk, keyEvents, 17, justOurs})
    ->Args({gtk, keyEvents, 200, justOurs})
    ->Args({gtk, keyEvents, 2000, justOurs})
    ->Args({xterm, keyEvents, 17, justOurs})
    ->Args({xterm, keyEvents, 200, justOurs})
    ->Args({xterm, keyEvents, 2000, justOurs})
    ->Args({gtk, pasteboard, 17, justOurs})
    ->Args({gtk, pasteboard, 200, justOurs})
    ->Args({gtk, automatic, 17, sample})
    ->Args({gtk, automatic, 17, large})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// A "Name:   123 kB" line of /proc/<pid>/status, in KiB.
std::optional<long> statusKiB(int pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return std::nullopt;
}

// The real typlark after five expansions, with the bench's three snippets
// (what the process costs before any library) and with 28,000 snippets.
void BM_Resident(benchmark::State& state)
{
    const auto library = static_cast<Library>(state.range(0));
    state.SetLabel(library == large       ? "28,000 short snippets"
                       : library == mixed ? "28,000 snippets of mixed length"
                                          : "3 snippets");
    const auto root = std::filesystem::path(test::scratchDir("bench-resident"));
    TargetWindow window(gtk, root.string());
    if (!window.ready) {
        state.SkipWithError("the target window did not come up");
        return;
    }
    test::RunningTyplark typlark(TYPLARK_EXECUTABLE, "bench-resident-typlark");
    writeLibrary(typlark.root(), library, window.appID(), automatic);
    test::TyplarkStart how;
    how.within = 60s;
    if (!typlark.start(how)) {
        state.SkipWithError("typlark did not start its listener");
        return;
    }
    const auto runsRecorded = [&] { return static_cast<int>(typlark.count("\"outcome\":")); };
    test::focusWindow(*test::waitForWindow(window.title));
    auto user = platform::X11KeyInjector::open(nullptr, nullptr);
    const auto text = textOf(17);
    // WORKAROUND: GCC 12 warns (wrongly, -Wrestrict) on a literal + std::string here.
    const auto typed = std::string(1, ';').append(abbreviationFor(17));
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            window.clear();
            test::waitUntil([&] { return window.text().empty(); }, 5s);
            (void)user->typeText(typed, 0us);
            user->endBurst();
            user->sync();
            test::waitUntil([&] { return window.text() == typed; }, 5s);
            (void)user->pressKey(platform::keysym::tab, 0, 0us);
            user->endBurst();
            user->sync();
            if (!test::waitUntil([&] { return window.text() == text; }, 10s)) {
                state.SkipWithError("an expansion did not arrive");
                return;
            }
            // The text shows before the engine has read it back: the next
            // round's clearing and typing would otherwise land in the middle
            // of that check and send the run on to another engine.
            if (!test::waitUntil([&] { return runsRecorded() > i; }, 10s)) {
                state.SkipWithError("an expansion was not recorded");
                return;
            }
        }
        // Resident in all, and its parts: the heap and other private memory,
        // and the pages of the executable and the shared libraries; and the
        // most it ever was (loading the library passes through more).
        for (const auto& [counter, line] : {std::pair{"rss_MB", "VmRSS"}, std::pair{"anon_MB", "RssAnon"},
                                            std::pair{"file_MB", "RssFile"}, std::pair{"peak_MB", "VmHWM"}}) {
            const auto kib = statusKiB(typlark.pid(), line);
            state.counters[counter] = kib ? static_cast<double>(*kib) / 1024.0 : -1;
        }
    }
}
BENCHMARK(BM_Resident)->Arg(justOurs)->Arg(large)->Arg(mixed)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::cerr << "bench_insertion_desktop skipped: it needs an X display (run it under scripts/test-desktop.sh)\n";
        return 0;
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
