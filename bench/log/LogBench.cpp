// SPDX-License-Identifier: GPL-3.0-or-later
// The expansion log and the statistics over a full flight log: four files of
// 10,000,000 bytes (about 130,000 lines) spread over the last 30 days.
#include <benchmark/benchmark.h>

#include <fstream>

#include "FullLog.h"
#include "app/common/LogRange.h"
#include "app/log/ExpansionLog.h"
#include "app/statistics/Statistics.h"
#include "core/FlightFields.h"

using namespace typlark;
using bench::fullLog;

namespace {

std::string appName(const std::string& id)
{
    return id == "org.gnome.TextEditor" ? "Text Editor" : id;
}

// Opening the log: read the range newest first, make the entries, group
// the rows.
void BM_LogOpen(benchmark::State& state)
{
    auto& log = fullLog();
    std::size_t shown = 0;
    for (auto _ : state) {
        app::ExpansionLog model(appName);
        model.range = static_cast<int>(state.range(0));
        model.reload(log.records(), 0, core::currentDate());
        const auto groups = model.groups();
        shown = model.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["lines"] = static_cast<double>(log.lines());
    state.counters["entries"] = static_cast<double>(shown);
}
BENCHMARK(BM_LogOpen)->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond);

// The log read alone: every line of the full log, fields and all.
void BM_LogReadAll(benchmark::State& state)
{
    auto& log = fullLog();
    std::size_t visited = 0;
    for (auto _ : state) {
        visited = 0;
        log.recorder().readNewestFirst(std::nullopt, core::distantPast(), [&](const core::FlightFields&) {
            ++visited;
            return true;
        });
    }
    state.counters["lines"] = static_cast<double>(visited);
}
BENCHMARK(BM_LogReadAll)->Unit(benchmark::kMillisecond);

// One keystroke in the filter over 100,000 loaded entries.
void BM_LogFilterKeystroke(benchmark::State& state)
{
    auto& log = fullLog();
    app::ExpansionLog model(appName);
    model.range = 30;
    const auto source = log.records();
    model.reload(
        [&](core::Date since, const app::RecordVisitor& visit) {
            std::size_t n = 0;
            source(since, [&](const core::FlightFields& record) { return visit(record) && ++n < 100'000; });
        },
        0, core::currentDate());
    const char* typed[] = {"t", "te", "tex", "text"};
    int i = 0;
    for (auto _ : state) {
        model.search = typed[i++ % 4];
        const auto groups = model.groups();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["entries"] = static_cast<double>(model.size());
}
BENCHMARK(BM_LogFilterKeystroke)->Unit(benchmark::kMillisecond);

// Opening statistics: read the log and build the figures (Today, 30 days).
void BM_StatisticsOpen(benchmark::State& state)
{
    auto& log = fullLog();
    for (auto _ : state) {
        const auto since = app::LogRange::since(state.range(0), core::currentDate());
        const auto stats = app::Statistics::build(log.records(), {}, since);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_StatisticsOpen)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond);

// The build alone, over lines already in memory.
void BM_StatisticsBuild(benchmark::State& state)
{
    auto& log = fullLog();
    std::vector<std::string> lines;
    for (const char* name : {"flight.3.jsonl", "flight.2.jsonl", "flight.1.jsonl", "flight.jsonl"}) {
        std::ifstream in(log.recorder().layout().diagnosticsDirectory() / name);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(std::move(line));
        }
    }
    const app::RecordSource inMemory = [&](core::Date, const app::RecordVisitor& visit) {
        core::FlightFields fields;
        for (const auto& line : lines) {
            if (fields.parse(line) && !visit(fields)) {
                return;
            }
        }
    };
    const auto since = app::LogRange::since(30, core::currentDate());
    for (auto _ : state) {
        const auto stats = app::Statistics::build(inMemory, {}, since);
        benchmark::DoNotOptimize(stats);
    }
    state.counters["records"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_StatisticsBuild)->Unit(benchmark::kMillisecond);

} // namespace
