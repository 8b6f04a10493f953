// SPDX-License-Identifier: GPL-3.0-or-later
// The flight recorder on the expansion path and the log read behind the
// expansion-log and statistics windows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "TempDir.h"
#include "core/FlightRecorder.h"

using namespace typlark::core;
namespace fs = std::filesystem;

namespace {

// Each call draws a fresh random snippet ID, so no two sample expansions share one, and the only
// field that varies is expansionLength, which is 180 + i % 40 and so cycles through 180 to 219 (i
// = 45 gives 185).
FlightRecorder::Expansion sampleExpansion(int i)
{
    return {.snippetID = Uuid::random(),
            .label = "Email signature",
            .abbreviationLength = 4,
            .expansionLength = 180 + i % 40,
            .app = "org.gnome.TextEditor",
            .strategy = "AXReplace",
            .outcome = "inserted",
            .milliseconds = 11.25};
}

// One expansion as the expansion controller records it: the log line plus
// the state commit. Reports the median of single calls.
void BM_RecordExpansion(benchmark::State& state)
{
    const typlark::test::TempDir library("typlark-bench");
    // Uses the same size and count arguments as BM_EntriesFullLog, which fills a current file and
    // three rotated files of 10,000,000 bytes each.
    FlightRecorder recorder(StoreLayout(library.path()), 10'000'000, 3);
    // launch is called once, before any timed expansion; the line-only and commit-only halves
    // below do not call it.
    recorder.launch("1.0.0", "1");
    std::vector<double> micros;
    // Room for 1,048,576 samples keeps vector growth out of almost every loop pass; a longer run
    // still grows the vector.
    micros.reserve(1 << 20);
    int i = 0;
    for (auto _ : state) {
        // Each call is also timed with the steady clock so the spread of single calls can be
        // reported, not only the framework's mean.
        const auto start = std::chrono::steady_clock::now();
        recorder.expansion(sampleExpansion(i++));
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // Sorted samples give the percentiles by index: with 1,000 calls the median is element 500 and
    // p99 is element 990.
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_RecordExpansion);

// The two halves of the above: the log line alone and the state commit alone.
void BM_RecordLineOnly(benchmark::State& state)
{
    const typlark::test::TempDir library("typlark-bench");
    FlightRecorder recorder(StoreLayout(library.path()), 10'000'000, 3);
    for (auto _ : state) {
        // Each pass writes the same store line with two details, so only the append path is
        // measured.
        recorder.record(FlightKind::store, "saved 1 group", {{"groups", 1}, {"app", "org.gnome.TextEditor"}});
    }
}
BENCHMARK(BM_RecordLineOnly);

void BM_StateCommitOnly(benchmark::State& state)
{
    const typlark::test::TempDir library("typlark-bench");
    FlightRecorder recorder(StoreLayout(library.path()), 10'000'000, 3);
    std::int64_t n = 0;
    for (auto _ : state) {
        // The counter rises on every pass, so each commit stores a different ruleCount rather than
        // repeating the last state.
        recorder.update([&n](DiagnosticState& s) { s.ruleCount = ++n; });
    }
}
BENCHMARK(BM_StateCommitOnly);

// entries(kinds:) over a full log: the current file and three rotated ones
// of 10,000,000 bytes each.
void BM_EntriesFullLog(benchmark::State& state)
{
    const typlark::test::TempDir library("typlark-bench");
    const StoreLayout layout(library.path());
    const FlightRecorder recorder(layout, 10'000'000, 3);
    fs::create_directories(layout.diagnosticsDirectory());
    std::size_t lines = 0;
    // Timestamps start 20 days back and advance 7 s per line, so they rise across every file
    // written below.
    Date ts = currentDate() - std::chrono::hours(24 * 20);
    // Files are filled oldest first, from flight.3 to the current flight.jsonl, so the timestamps
    // keep rising in rotation order.
    for (const char* name : {"flight.3.jsonl", "flight.2.jsonl", "flight.1.jsonl", "flight.jsonl"}) {
        std::ofstream out(layout.diagnosticsDirectory() / name, std::ios::binary);
        std::size_t bytes = 0;
        for (;;) {
            ts += std::chrono::seconds(7);
            const auto e = sampleExpansion(static_cast<int>(lines));
            const FlightDetails details{{"snippetID", e.snippetID->toString()},
                                        {"label", *e.label},
                                        {"abbreviationLength", e.abbreviationLength},
                                        {"expansionLength", e.expansionLength},
                                        {"app", *e.app},
                                        {"strategy", e.strategy},
                                        {"outcome", e.outcome},
                                        {"ms", e.milliseconds}};
            // Every ninth line (0, 9, 18, ...) is a store entry; the filter below has to skip
            // these.
            const FlightKind kind = lines % 9 == 0 ? FlightKind::store : FlightKind::expansion;
            const auto line = encodeFlightLine(ts, kind, "AXReplace inserted in org.gnome.TextEditor", details);
            // A file stops before a line would pass 10,000,000 bytes; that line is dropped rather
            // than carried to the next file, and lines does not count it.
            if (bytes + line->size() > 10'000'000) {
                break;
            }
            out << *line;
            bytes += line->size();
            ++lines;
        }
    }
    std::size_t read = 0;
    for (auto _ : state) {
        // Only expansion entries are asked for, so read ends up at about eight ninths of lines.
        const auto entries = recorder.entries(std::set{FlightKind::expansion});
        read = entries.size();
        benchmark::DoNotOptimize(read);
    }
    // lines covers all four files.
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["expansions"] = static_cast<double>(read);
}
BENCHMARK(BM_EntriesFullLog)->Unit(benchmark::kMillisecond);

} // namespace
