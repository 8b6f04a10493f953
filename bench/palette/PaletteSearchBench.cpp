// SPDX-License-Identifier: GPL-3.0-or-later
// The palette ranks the whole library on every keystroke: a pass over
// 10,000 snippets should stay under 5 ms, over 28,000 under 15 ms. The
// library is folded once into an index, again after each change.
#include <benchmark/benchmark.h>

#include <random>

#include "app/palette/PaletteIndex.h"

using namespace typlark;

namespace {

std::vector<core::SnippetGroup> library(int count)
{
    std::mt19937 random(7);
    const char* words[] = {"meeting", "invoice", "thanks", "regards", "address", "follow",      "schedule",
                           "project", "review",  "update", "report",  "weekly",  "caf\xC3\xA9", "r\xC3\xA9sum\xC3\xA9",
                           "note"};
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    std::vector<core::SnippetGroup> groups;
    for (int g = 0; g < count / 100; ++g) {
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = std::string("Group ").append(std::to_string(g));
        for (int i = 0; i < 100; ++i) {
            core::Snippet s;
            s.id = core::Uuid::random();
            s.abbreviation = word().substr(0, 3).append(std::to_string(i));
            s.label = word().append(" ").append(word());
            s.rare().tags = {word()};
            // GCC 12 warns falsely about a literal plus a temporary string.
            std::string content("Dear {Name},\n");
            for (const char* joint : {" ", " ", " about the ", ".\n", " ", " and ", "."}) {
                content.append(word());
                content.append(joint);
            }
            s.content = std::move(content);
            if (i % 5 == 0) {
                s.rare().expansionCount = i;
                s.rare().lastExpandedAt = core::currentDate() - std::chrono::hours(i);
            }
            group.snippets.push_back(std::move(s));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// One keystroke: the palette searches the index it keeps.
void search(benchmark::State& state, const char* query)
{
    const auto groups = library(static_cast<int>(state.range(0)));
    core::Settings settings;
    const app::PaletteIndex index(groups, settings);
    const auto now = core::currentDate();
    for (auto _ : state)
        benchmark::DoNotOptimize(index.search(query, now, 50));
}

// The first search after a change of the library folds it again.
void buildIndex(benchmark::State& state)
{
    const auto groups = library(static_cast<int>(state.range(0)));
    core::Settings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(app::PaletteIndex(groups, settings));
}

} // namespace

BENCHMARK_CAPTURE(search, empty, "")->Arg(10'000)->Arg(28'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, word, "meet")->Arg(10'000)->Arg(28'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, scattered, "mtg")->Arg(10'000)->Arg(28'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, accented, "caf\xC3\xA9")->Arg(10'000)->Arg(28'000)->Unit(benchmark::kMillisecond);
BENCHMARK(buildIndex)->Arg(10'000)->Arg(28'000)->Unit(benchmark::kMillisecond);
