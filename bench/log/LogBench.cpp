// SPDX-License-Identifier: GPL-3.0-or-later
// The expansion log and the statistics over a full flight log: four files of
// 10,000,000 bytes (about 200,000 lines) spread over the last 30 days.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <sys/time.h>

#include "app/log/ExpansionLog.h"
#include "app/statistics/LogRange.h"
#include "app/statistics/Statistics.h"
#include "core/FlightRecorder.h"

using namespace typlark;
namespace fs = std::filesystem;

namespace {

class FullLog {
public:
    FullLog()
    {
        std::string pattern = (fs::temp_directory_path() / "typlark-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_root = pattern;
        const core::StoreLayout layout(m_root);
        m_recorder = std::make_unique<core::FlightRecorder>(layout, 10'000'000, 3);
        fs::create_directories(layout.diagnosticsDirectory());
        const char* apps[] = {"org.gnome.TextEditor", "debian-xterm", "firefox-esr", "org.gnome.Nautilus"};
        const char* outcomes[] = {"inserted",  "inserted", "inserted",     "inserted",
                                  "near-miss", "skipped",  "undo-inserted"};
        const char* strategies[] = {"AXReplace", "KeyEvents", "Pasteboard"};
        const core::Date now = core::currentDate();
        // About 130,000 lines over the last 30 days: one every 20 seconds.
        std::vector<std::string> snippets;
        for (int n = 0; n < 200; ++n) {
            snippets.push_back(core::Uuid::random().toString());
        }
        core::Date ts = now - std::chrono::hours(24 * 30);
        for (const char* name : {"flight.3.jsonl", "flight.2.jsonl", "flight.1.jsonl", "flight.jsonl"}) {
            std::ofstream out(layout.diagnosticsDirectory() / name, std::ios::binary);
            std::size_t bytes = 0;
            for (;;) {
                ts += std::chrono::seconds(20);
                const int i = static_cast<int>(m_lines);
                const core::FlightDetails details{{"snippetID", snippets[(i * 7) % 200]},
                                                  {"label", "Email signature " + std::to_string(i % 50)},
                                                  {"abbreviationLength", 4},
                                                  {"expansionLength", 180 + i % 40},
                                                  {"app", apps[i % 4]},
                                                  {"strategy", strategies[i % 3]},
                                                  {"outcome", outcomes[i % 7]},
                                                  {"ms", 11.25 + i % 13}};
                const auto kind = i % 9 == 0 ? core::FlightKind::store : core::FlightKind::expansion;
                const auto line = core::encodeFlightLine(ts, kind, "AXReplace inserted in org.gnome.TextEditor",
                                                         details);
                if (bytes + line->size() > 10'000'000) {
                    break;
                }
                out << *line;
                bytes += line->size();
                ++m_lines;
            }
            out.close();
            // As if each file had been written as its events happened.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ts.time_since_epoch()).count();
            const timeval times[2] = {{seconds, 0}, {seconds, 0}};
            ::utimes((layout.diagnosticsDirectory() / name).c_str(), times);
        }
    }
    ~FullLog()
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    const core::FlightRecorder& recorder() const { return *m_recorder; }
    std::size_t lines() const { return m_lines; }

private:
    fs::path m_root;
    std::unique_ptr<core::FlightRecorder> m_recorder;
    std::size_t m_lines = 0;
};

FullLog& fullLog()
{
    static FullLog log;
    return log;
}

std::string appName(const std::string& id)
{
    return id == "org.gnome.TextEditor" ? "Text Editor" : id;
}

// Opening the log window: read the log, keep the range, group the rows.
void BM_LogOpen(benchmark::State& state)
{
    auto& log = fullLog();
    std::size_t shown = 0;
    for (auto _ : state) {
        app::ExpansionLog model(appName);
        model.range = static_cast<int>(state.range(0));
        const core::Date now = core::currentDate();
        const auto since = app::LogRange::since(model.days(0), now);
        model.reload(log.recorder().entries(std::set{core::FlightKind::expansion}, since), 0, now);
        const auto groups = model.groups();
        shown = model.entries().size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["lines"] = static_cast<double>(log.lines());
    state.counters["entries"] = static_cast<double>(shown);
}
BENCHMARK(BM_LogOpen)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond);

// One keystroke in the filter over 100,000 loaded entries.
void BM_LogFilterKeystroke(benchmark::State& state)
{
    auto& log = fullLog();
    app::ExpansionLog model(appName);
    model.range = 30;
    auto records = log.recorder().entries(std::set{core::FlightKind::expansion});
    records.resize(std::min<std::size_t>(records.size(), 100'000));
    model.reload(records, 0, core::currentDate());
    const char* typed[] = {"t", "te", "tex", "text"};
    int i = 0;
    for (auto _ : state) {
        model.search = typed[i++ % 4];
        const auto groups = model.groups();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["entries"] = static_cast<double>(model.entries().size());
}
BENCHMARK(BM_LogFilterKeystroke)->Unit(benchmark::kMillisecond);

// Opening statistics: read the log and build the figures (Today, 30 days).
void BM_StatisticsOpen(benchmark::State& state)
{
    auto& log = fullLog();
    for (auto _ : state) {
        const auto since = app::LogRange::since(state.range(0), core::currentDate());
        const auto entries = log.recorder().entries(std::set{core::FlightKind::expansion}, since);
        const auto stats = app::Statistics::build(entries, {}, since);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_StatisticsOpen)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond);

// The build alone, over records already read.
void BM_StatisticsBuild(benchmark::State& state)
{
    auto& log = fullLog();
    const auto entries = log.recorder().entries(std::set{core::FlightKind::expansion});
    const auto since = app::LogRange::since(30, core::currentDate());
    for (auto _ : state) {
        const auto stats = app::Statistics::build(entries, {}, since);
        benchmark::DoNotOptimize(stats);
    }
    state.counters["records"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_StatisticsBuild)->Unit(benchmark::kMillisecond);

} // namespace
