// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "app/bench/LatencyReport.h"

using namespace typlark;
namespace Bench = app::LatencyBench;

// filler(n) yields exactly n characters, repeating the sentence and cutting wherever n falls, so
// filler(100) ends on the start of a repetition.
TEST(LatencyReport, FillerIsTheSentenceRepeatedAndCut)
{
    EXPECT_EQ(Bench::filler(0), "");
    EXPECT_EQ(Bench::filler(10), "the quick ");
    EXPECT_EQ(Bench::filler(40), "the quick brown fox jumps over a lazy do");
    EXPECT_EQ(Bench::filler(100).substr(97), "the");
    EXPECT_EQ(Bench::filler(2000).size(), 2000u);
}

// Interpolates linearly at rank p/100 × (n − 1). Two values at p50 give rank 0.5, halfway between
// 10 and 20. p0 and p100 give the ends, and an empty list gives 0.
TEST(LatencyReport, Percentiles)
{
    EXPECT_EQ(Bench::percentile({}, 50), 0);
    EXPECT_EQ(Bench::percentile({7}, 95), 7);
    EXPECT_EQ(Bench::percentile({10, 20}, 50), 15);
    EXPECT_EQ(Bench::percentile({1, 2, 3}, 0), 1);
    EXPECT_EQ(Bench::percentile({1, 2, 3}, 100), 3);
    std::vector<double> v;
    for (int i = 0; i < 25; ++i) {
        v.push_back(i * i);
    }
    // rank 22.8: value[22] + 0.8 × (value[23] − value[22])
    EXPECT_DOUBLE_EQ(Bench::percentile(v, 95), 484 + 0.8 * (529 - 484));
}

// Cells come sorted by strategy, then length. Failed and unsupported trials count in trials and
// failures but not in the statistics: the 40-character KeyEvents cell has 4 trials, its median of
// {10, 12, 14} is 12, and its maximum is 14 rather than 99. Reasons are kept once each, and a cell
// with no success has all statistics 0.
TEST(LatencyReport, SummaryPerStrategyAndLength)
{
    const std::vector<Bench::Sample> samples = {
        {"Pasteboard", 10, 5, "inserted", std::nullopt},  {"KeyEvents", 40, 12, "inserted", std::nullopt},
        {"KeyEvents", 40, 10, "inserted", std::nullopt},  {"KeyEvents", 40, 99, "failed", "timed out"},
        {"KeyEvents", 40, 14, "inserted", std::nullopt},  {"KeyEvents", 10, 3, "unsupported", "no window"},
        {"KeyEvents", 10, 3, "unsupported", "no window"},
    };
    const auto cells = Bench::summarize(samples);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], (Bench::Cell{"KeyEvents", 10, 2, 0, 0, 0, 0, 2, {"no window"}}));
    EXPECT_EQ(cells[1].strategy, "KeyEvents");
    EXPECT_EQ(cells[1].length, 40);
    EXPECT_EQ(cells[1].trials, 4);
    EXPECT_EQ(cells[1].p50, 12);
    EXPECT_EQ(cells[1].minimum, 10);
    EXPECT_EQ(cells[1].maximum, 14);
    EXPECT_EQ(cells[1].failures, 1);
    EXPECT_EQ(cells[1].failureReasons, std::vector<std::string>{"timed out"});
    EXPECT_EQ(cells[2].strategy, "Pasteboard");
}

TEST(LatencyReport, Crossover)
{
    // Builds a 5-trial cell whose p50, p95, minimum and maximum all equal the given median.
    auto cell = [](const char* s, std::int64_t length, double p50, std::int64_t failures = 0) {
        return Bench::Cell{s, length, 5, p50, p50, p50, p50, failures, {}};
    };
    // At 10 the pasteboard median 45 is above 30; at 40, 50 is below 60, so the crossover is 40.
    EXPECT_EQ(Bench::crossover({cell("KeyEvents", 10, 30), cell("KeyEvents", 40, 60), cell("Pasteboard", 10, 45),
                                cell("Pasteboard", 40, 50)}),
              40);
    EXPECT_EQ(Bench::crossover({cell("KeyEvents", 10, 30), cell("KeyEvents", 40, 60), cell("Pasteboard", 10, 45),
                                cell("Pasteboard", 40, 60)}),
              std::nullopt); // equal medians are no crossover
    // Typing never succeeded at 10: the next length decides.
    EXPECT_EQ(Bench::crossover({cell("KeyEvents", 10, 0, 5), cell("KeyEvents", 40, 60), cell("Pasteboard", 10, 1),
                                cell("Pasteboard", 40, 50)}),
              40);
    EXPECT_EQ(Bench::crossover({}), std::nullopt);
}

// The encoding sorts keys, indents by two spaces, escapes '/' as '\/', prints whole numbers in
// fractional fields with '.0', drops the milliseconds from times and ends with a newline;
// pasteboardCrossover is absent while unset.
TEST(LatencyReport, GoldenFile)
{
    Bench::Report report;
    report.startedAt = *core::parseIso8601("2025-01-31T09:15:02.750Z");
    report.finishedAt = *core::parseIso8601("2025-01-31T09:20:41Z");
    report.target = "org.gnome.TextEditor";
    report.machine = "desk/1";
    report.systemVersion = "Debian GNU/Linux 12 (bookworm)";
    report.appVersion = "1.0 (7)";
    report.cells = {{"Pasteboard", 10, 2, 12.5, 13.25, 12, 14, 1, {"a/b"}}};
    report.notes = {"one note"};
    const std::string golden = R"json({
  "appVersion": "1.0 (7)",
  "cells": [
    {
      "failureReasons": [
        "a\/b"
      ],
      "failures": 1,
      "length": 10,
      "maximum": 14.0,
      "minimum": 12.0,
      "p50": 12.5,
      "p95": 13.25,
      "strategy": "Pasteboard",
      "trials": 2
    }
  ],
  "finishedAt": "2025-01-31T09:20:41Z",
  "machine": "desk\/1",
  "notes": [
    "one note"
  ],
  "startedAt": "2025-01-31T09:15:02Z",
  "systemVersion": "Debian GNU\/Linux 12 (bookworm)",
  "target": "org.gnome.TextEditor"
}
)json";
    EXPECT_EQ(Bench::encode(report), golden);

    report.pasteboardCrossover = 250;
    const auto parsed = nlohmann::json::parse(Bench::encode(report));
    EXPECT_EQ(parsed["pasteboardCrossover"], 250);
    EXPECT_EQ(parsed["machine"], "desk/1"); // "\/" reads back as "/"

    const typlark::test::TempDir dir("typlark-report-test");
    const auto root = dir.path();
    // write stores the encoding at diagnostics/bench-latency.json under the store root and returns
    // that path.
    const auto file = Bench::write(report, core::StoreLayout(root));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, root / "diagnostics" / "bench-latency.json");
    std::ifstream in(*file);
    EXPECT_EQ(nlohmann::json::parse(in), parsed);
}
