// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "core/Unicode.h"

// Times graphemeCount over a string of 200 ASCII 'a' characters; DoNotOptimize keeps each result
// from being discarded.
static void BM_GraphemeCount(benchmark::State& state)
{
    const std::string text(200, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(typlark::core::unicode::graphemeCount(text));
    }
}
BENCHMARK(BM_GraphemeCount);
