// SPDX-License-Identifier: GPL-3.0-or-later
// The library store at its expected upper size: 20,000 snippets in 200
// groups. Targets on a developer machine: load under 150 ms, a one-group
// flush under 5 ms, a find-and-replace preview under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/ManualScheduler.h"
#include "core/Schema.h"
#include "core/SnippetStore.h"

using namespace typlark::core;

namespace {

// 200 groups of 100 make the 20,000 snippets checked in BM_Load.
constexpr int kGroups = 200;
constexpr int kSnippetsPerGroup = 100;

const char* const kWords[] = {"meeting", "invoice",  "thanks",  "schedule", "report", "project",  "follow",
                              "update",  "review",   "address", "phone",    "please", "attached", "regards",
                              "today",   "tomorrow", "client",  "support",  "issue",  "release"};

// Words are chosen by rng() % 20 and joined by spaces, with a newline before every twelfth word: a
// 30-word sentence breaks before words 12 and 24.
std::string sentence(std::mt19937& rng, int words)
{
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i > 0) {
            text += (i % 12 == 0) ? "\n" : " ";
        }
        text += kWords[rng() % std::size(kWords)];
    }
    return text;
}

// A library folder written once per process.
class Library {
public:
    Library()
    {
        // The fixed seed makes labels, content, tags and counts the same on every run; the IDs
        // come from Uuid::random, so they and the file names still differ.
        std::mt19937 rng(42);
        const Date now = currentDate();
        for (int g = 0; g < kGroups; ++g) {
            SnippetGroup group;
            group.id = Uuid::random();
            group.name = "Group " + std::to_string(g);
            group.order = g + 1;
            group.createdAt = now;
            group.modifiedAt = now;
            for (int s = 0; s < kSnippetsPerGroup; ++s) {
                Snippet snippet;
                snippet.id = Uuid::random();
                snippet.label = sentence(rng, 3);
                // The abbreviation is unique per snippet: group 7, snippet 3 gives "a7x3".
                snippet.abbreviation = "a" + std::to_string(g) + "x" + std::to_string(s);
                snippet.content = sentence(rng, 30) + " {date yyyy-MM-dd}";
                snippet.rare().tags = {kWords[rng() % std::size(kWords)]};
                // Only every fourth snippet (0, 4, 8, ...) has notes, 25 per group; the others
                // have empty notes.
                snippet.rare().notes = s % 4 == 0 ? sentence(rng, 5) : "";
                snippet.createdAt = now;
                snippet.modifiedAt = now;
                snippet.rare().expansionCount = static_cast<std::int64_t>(rng() % 500);
                snippet.rare().lastExpandedAt = now;
                group.snippets.push_back(std::move(snippet));
            }
            // Each group is encoded and written to its own file.
            const Document<SnippetGroup> document(Schema::current, group);
            if (!AtomicFile::write(document.encode(), layout().groupFile(group.id))) {
                // Every benchmark in this file depends on all 200 files being present, so a failed
                // write ends the process.
                std::abort();
            }
        }
    }
    StoreLayout layout() const { return StoreLayout(m_folder.path()); }

private:
    // The folder is declared as a member, so it is created before the constructor body writes into
    // it.
    typlark::test::TempDir m_folder{"typlark-bench"};
};

// The function-local static is built on the first call and then shared by every benchmark in the
// process.
const Library& library()
{
    static const Library instance;
    return instance;
}

struct Harness {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<SnippetStore> store;

    // Each Harness opens its own store over the shared folder, with a manual clock and scheduler,
    // so nothing runs unless the benchmark drives it.
    Harness()
        : store(std::make_unique<SnippetStore>(library().layout(), std::chrono::milliseconds(500), scheduler, clock))
    {
    }
};

void BM_Load(benchmark::State& state)
{
    // The library is built here, before the loop, so the one-time writing of 200 files is not
    // counted in the first timed load.
    library();
    for (auto _ : state) {
        // A new store is constructed inside the loop, so each pass measures construction plus a
        // load from disk.
        Harness h;
        auto loaded = h.store->load();
        if (!loaded || h.store->snippetCount() != kGroups * kSnippetsPerGroup) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(h.store->groups().data());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_FlushOneDirtyGroup(benchmark::State& state)
{
    Harness h;
    // The first flush happens before timing, so each timed flush follows only the one
    // recordExpansion before it.
    if (!h.store->load() || !h.store->flush()) {
        state.SkipWithError("load failed");
        return;
    }
    // The snippet comes from the middle group (index 100), so one group at a time becomes dirty.
    const Uuid snippetID = h.store->groups()[kGroups / 2].snippets[0].id;
    for (auto _ : state) {
        // The manual clock never advances here, so every pass records the same time.
        h.store->recordExpansion(snippetID, h.clock.now());
        if (!h.store->flush()) {
            state.SkipWithError("flush failed");
            return;
        }
    }
}
BENCHMARK(BM_FlushOneDirtyGroup)->Unit(benchmark::kMillisecond);

void BM_FindReplacePreview(benchmark::State& state)
{
    Harness h;
    if (!h.store->load()) {
        state.SkipWithError("load failed");
        return;
    }
    FindReplaceQuery query;
    // Nearly every snippet holds these words: the preview lists ~20,000 hits.
    // The third form matches nothing and shows the cost of the scan alone.
    query.find = state.range(1) == 2 ? "invoice-(\\d+)" : state.range(1) ? "(invoice|report) (\\w+)" : "Invoice";
    query.replace = state.range(1) ? "$2" : "bill";
    query.caseSensitive = state.range(0) != 0;
    // Both regex forms, 1 and 2, set regex to true.
    query.regex = state.range(1) != 0;
    query.searchContent = query.searchLabels = query.searchAbbreviations = query.searchNotes = true;
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = h.store->findReplacePreview(query).value().size();
        benchmark::DoNotOptimize(hits);
    }
    // The counter shows the hit count from the last pass.
    state.counters["hits"] = static_cast<double>(hits);
}
// The four argument pairs are plain case-insensitive, plain case-sensitive, the two-group regex
// and the regex that matches nothing.
BENCHMARK(BM_FindReplacePreview)
    ->ArgNames({"caseSensitive", "regex"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace
