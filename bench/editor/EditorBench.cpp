// SPDX-License-Identifier: GPL-3.0-or-later
// Targets on a developer machine: the list after a keystroke in the search
// field with 20,000 snippets under 10 ms; one commit (store update and
// matcher rebuild) with 10,000 snippets under 50 ms; the conflict texts for
// 10,000 snippets with 200 conflicts under 5 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "EditorBenchLibrary.h"
#include "app/editor/ConflictTexts.h"

using namespace typlark;

namespace {

// Groups of snippets in a library in memory, with the model over it.
struct Harness : bench::BenchLibrary {
    Harness(int groups, int perGroup)
        : BenchLibrary("typlark-editor-bench")
    {
        std::mt19937 rng(7);
        addGroups(groups, perGroup, rng);
        attachModel(false);
    }
};

// One keystroke in the search field of "All Snippets", from the text before
// it to the text after (the lower-cased search fields were made by an
// earlier search): typing on, the first letter, deleting one, and a word
// that matches nothing.
struct Keystroke {
    const char* before;
    const char* after;
};
const Keystroke kKeystrokes[] = {
    {"repo", "repor"}, {"", "r"}, {"report", "repor"}, {"a", "zqxj"}, {"straß", "STRASSE"},
};

void BM_SearchKeystroke(benchmark::State& state)
{
    static Harness h(200, 100);
    const Keystroke& keystroke = kKeystrokes[state.range(0)];
    state.SetLabel(std::string("\"") + keystroke.before + "\" to \"" + keystroke.after + "\"");
    h.model->setSearch("warm up");
    std::size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.model->setSearch(keystroke.before);
        (void)h.model->snippets();
        state.ResumeTiming();
        h.model->setSearch(keystroke.after);
        shown += h.model->snippets().size();
    }
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_SearchKeystroke)->DenseRange(0, std::size(kKeystrokes) - 1)->Unit(benchmark::kMillisecond);

// The first search after a commit changed one snippet: only its search
// fields are made again.
void BM_SearchAfterOneSnippetChanged(benchmark::State& state)
{
    Harness h(200, 100);
    h.model->setSearch("warm up");
    auto snippet = h.store->groups()[100].snippets[50];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        snippet.content = "changed " + std::to_string(n++);
        h.store->update(snippet, h.clock.now());
        h.model->setSearch("");
        state.ResumeTiming();
        h.model->setSearch("tomorrow");
        benchmark::DoNotOptimize(h.model->snippets().size());
    }
}
BENCHMARK(BM_SearchAfterOneSnippetChanged)->Unit(benchmark::kMillisecond);

// The list of "All Snippets" again after a commit, as the views read it.
void BM_ListAfterCommit(benchmark::State& state)
{
    Harness h(200, 100);
    auto snippet = h.store->groups()[100].snippets[50];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        snippet.content = "changed " + std::to_string(n++);
        h.store->update(snippet, h.clock.now());
        state.ResumeTiming();
        benchmark::DoNotOptimize(h.model->snippets().size());
    }
}
BENCHMARK(BM_ListAfterCommit)->Unit(benchmark::kMillisecond);

// One edit of the shown snippet written at once: the store update and the
// matcher rebuild over 10,000 snippets.
void BM_Commit(benchmark::State& state)
{
    Harness h(100, 100);
    h.model->setGroupID(h.store->groups()[40].id);
    h.model->selectFirstIfNeeded();
    int n = 0;
    for (auto _ : state) {
        h.model->edit([&](core::Snippet& s) { s.content = "edited " + std::to_string(n++); });
        h.model->commit();
    }
}
BENCHMARK(BM_Commit)->Unit(benchmark::kMillisecond);

// The per-snippet conflict texts for 200 conflicts among 10,000 snippets.
void BM_ConflictTexts(benchmark::State& state)
{
    Harness h(100, 100);
    std::vector<matcher::Conflict> conflicts;
    const auto& groups = h.store->groups();
    for (int i = 0; i < 200; ++i) {
        const auto& a = groups[static_cast<std::size_t>(i % 100)].snippets[static_cast<std::size_t>(i % 97)];
        const auto& b = groups[static_cast<std::size_t>((i * 7 + 3) % 100)].snippets[static_cast<std::size_t>(i % 89)];
        conflicts.push_back(i % 2 == 0 ? matcher::Conflict::duplicate(a.id, b.id)
                                       : matcher::Conflict::shadowed(a.id, b.id));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::conflictTexts(conflicts, groups).size());
    }
}
BENCHMARK(BM_ConflictTexts)->Unit(benchmark::kMillisecond);

} // namespace
