// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"
#include "core/StoreLayout.h"

namespace typlark::app {

// What the latency bench measures and writes: its samples, their summary
// per engine and length, and the report file "bench-latency.json".
namespace LatencyBench {

struct Sample {
    std::string strategy;
    std::int64_t length = 0;
    double milliseconds = 0;
    // "inserted", "unsupported" or "failed".
    std::string outcome;
    std::optional<std::string> reason;
};

struct Cell {
    std::string strategy;
    std::int64_t length = 0;
    std::int64_t trials = 0;
    // Of the successful trials; 0 without a success.
    double p50 = 0;
    double p95 = 0;
    double minimum = 0;
    double maximum = 0;
    std::int64_t failures = 0;
    // Distinct, sorted.
    std::vector<std::string> failureReasons;

    bool operator==(const Cell&) const = default;
};

struct Report {
    core::Date startedAt{};
    core::Date finishedAt{};
    std::string target;
    std::string machine;
    std::string systemVersion;
    std::string appVersion;
    std::vector<Cell> cells;
    std::optional<std::int64_t> pasteboardCrossover;
    std::vector<std::string> notes;
};

// Rows of the run: characters per trial and trials.
struct PlanRow {
    std::int64_t length;
    int trials;
};
inline constexpr std::array<PlanRow, 7> plan{
    {{10, 25}, {40, 25}, {100, 25}, {250, 15}, {500, 15}, {1000, 8}, {2000, 8}}};

// The filler sentence repeated and cut to exactly `length` characters.
std::string filler(std::int64_t length);

// Linear interpolation between the two nearest ranks of sorted values; 0
// for none.
double percentile(const std::vector<double>& sorted, double p);
// One cell per (strategy, length) met, by strategy then length.
std::vector<Cell> summarize(const std::vector<Sample>& samples);
// The shortest length at which pasting's median beats typing's, both with
// a success there.
std::optional<std::int64_t> crossover(const std::vector<Cell>& cells);

// The report as the file holds it: pretty-printed, keys sorted, dates in UTC
// whole seconds, "/" written "\/", no crossover key when there is none.
std::string encode(const Report& report);
// Writes diagnostics/bench-latency.json atomically; the file, or none when
// nothing was written.
std::optional<std::filesystem::path> write(const Report& report, const core::StoreLayout& layout);

} // namespace LatencyBench

} // namespace typlark::app
