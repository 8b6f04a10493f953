// SPDX-License-Identifier: GPL-3.0-or-later
// Targets on a developer machine, with 10,000 snippets in 100 groups: the
// find-and-replace preview per keystroke under 30 ms for plain text and
// 60 ms for a regular expression (4 fields searched); one keystroke in a
// group's name (group write and matcher rebuild) under 16 ms; the tag
// sheet's check states (3 tags per snippet, all chosen) under 10 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EditorBenchLibrary.h"
#include "app/editor/sheets/FindReplaceState.h"
#include "app/editor/sheets/GroupSettingsLogic.h"
#include "app/editor/sheets/TagState.h"

using namespace typlark;

namespace {

// 10,000 snippets in 100 groups, in memory (the save never comes).
struct Harness : bench::BenchLibrary {
    std::vector<core::Uuid> groupIDs;
    std::vector<core::Uuid> snippetIDs;

    Harness()
        : BenchLibrary("typlark-sheets-bench")
    {
        std::mt19937 rng(11);
        for (int g = 0; g < 100; ++g) {
            core::SnippetGroup group;
            group.id = core::Uuid::random();
            group.name = "Group " + std::to_string(g);
            group.order = g + 1;
            for (int s = 0; s < 100; ++s) {
                core::Snippet snippet;
                snippet.id = core::Uuid::random();
                snippet.label = bench::text(rng, 12 + rng() % 20);
                snippet.abbreviation = std::to_string(g);
                snippet.abbreviation.insert(0, 1, 'a');
                snippet.abbreviation.append("x").append(std::to_string(s));
                snippet.content = bench::text(rng, 50 + rng() % 951);
                snippet.rare().notes = bench::text(rng, 40);
                for (int t = 0; t < 3; ++t) {
                    snippet.rare().tags.emplace_back(bench::kWords[rng() % std::size(bench::kWords)]);
                }
                snippet.createdAt = clock.now();
                snippet.modifiedAt = clock.now();
                snippetIDs.push_back(snippet.id);
                group.snippets.push_back(std::move(snippet));
            }
            groupIDs.push_back(group.id);
            store->add(std::move(group));
        }
        attachModel(true);
    }
    app::SheetServices services() { return {*model, *store, *recorder, clock, *link}; }
};

Harness& harness()
{
    static Harness shared;
    return shared;
}

// One keystroke in "Find", every field searched: the text grows by a
// letter, so each run searches anew.
void preview(benchmark::State& state, bool regex, const char* before, const char* after)
{
    Harness& h = harness();
    app::FindReplaceState sheet(h.services());
    core::FindReplaceQuery query;
    query.regex = regex;
    query.searchLabels = query.searchAbbreviations = query.searchNotes = true;
    std::size_t hits = 0;
    // Until the hits are in: a search that outlasts the sheet's patience
    // answers through the scheduler.
    const auto searched = [&] {
        while (sheet.searching()) {
            h.scheduler.runPending();
            std::this_thread::yield();
        }
    };
    for (auto _ : state) {
        query.find = before;
        state.PauseTiming();
        sheet.setQuery(query);
        searched();
        state.ResumeTiming();
        query.find = after;
        sheet.setQuery(query);
        searched();
        hits = sheet.hits().size();
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_FindReplacePlainKeystroke(benchmark::State& state)
{
    preview(state, false, "repor", "report");
}
BENCHMARK(BM_FindReplacePlainKeystroke)->Unit(benchmark::kMillisecond);

void BM_FindReplacePlainRareKeystroke(benchmark::State& state)
{
    preview(state, false, "straß", "straße");
}
BENCHMARK(BM_FindReplacePlainRareKeystroke)->Unit(benchmark::kMillisecond);

void BM_FindReplaceRegexKeystroke(benchmark::State& state)
{
    preview(state, true, "re(po|vi)", "re(po|vi)r");
}
BENCHMARK(BM_FindReplaceRegexKeystroke)->Unit(benchmark::kMillisecond);

// One keystroke in the group's Name field: the group written, the matcher
// rebuilt.
void BM_GroupNameKeystroke(benchmark::State& state)
{
    Harness& h = harness();
    app::GroupSettingsBinding binding(h.services(), h.groupIDs[50]);
    std::string name = "Group";
    for (auto _ : state) {
        name += 'x';
        if (name.size() > 40) {
            name = "Group";
        }
        binding.setName(name);
    }
}
BENCHMARK(BM_GroupNameKeystroke)->Unit(benchmark::kMillisecond);

// The check states of the tag sheet with every snippet chosen.
void BM_TagCheckStates(benchmark::State& state)
{
    Harness& h = harness();
    app::TagState tags(h.services(), h.snippetIDs);
    std::size_t checked = 0;
    for (auto _ : state) {
        const auto library = tags.libraryTags();
        const auto onAll = tags.onAll();
        checked = 0;
        for (const auto& tag : library) {
            checked += app::TagState::isChecked(tag, onAll) ? 1 : 0;
        }
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_TagCheckStates)->Unit(benchmark::kMillisecond);

} // namespace
