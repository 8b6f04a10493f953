// SPDX-License-Identifier: GPL-3.0-or-later
// Targets on a developer machine: the list after a keystroke in the search
// field with 20,000 snippets under 10 ms; one commit (store update and
// matcher rebuild) with 10,000 snippets under 50 ms; the conflict texts for
// 10,000 snippets with 200 conflicts under 5 ms.
#include <benchmark/benchmark.h>

#include "core/SnippetStore.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/editor/ConflictTexts.h"
#include "app/editor/EditorModel.h"
#include "app/expansion/ExpansionController.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "matcher/TriggerMatcher.h"

using namespace typlark;

namespace {

const char* const kWords[] = {"meeting", "invoice", "thanks", "schedule", "report",   "project", "follow", "update",
                              "review",  "address", "phone",  "please",   "attached", "regards", "today",  "tomorrow",
                              "client",  "support", "issue",  "release",  "Grüße",    "straße"};

std::string text(std::mt19937& rng, std::size_t characters)
{
    std::string out;
    while (out.size() < characters) {
        if (!out.empty()) {
            out += (rng() % 12 == 0) ? "\n" : " ";
        }
        out += kWords[rng() % std::size(kWords)];
    }
    return out;
}

// The rebuild the application runs: the rules, their conflicts and a new
// matcher.
class MatcherLink final : public app::ExpansionLink {
public:
    explicit MatcherLink(const core::SnippetStore& store)
        : m_store(store)
    {
    }
    void rebuildMatcher() override
    {
        auto rules = app::ExpansionController::rules(m_store);
        m_conflicts = matcher::TriggerMatcher::conflicts(rules);
        m_clusters = matcher::TriggerMatcher::clusters(rules);
        m_matcher = std::make_unique<matcher::TriggerMatcher>(std::move(rules),
                                                              m_store.settings().effectiveTerminators());
    }
    const std::vector<matcher::Conflict>& conflicts() const override { return m_conflicts; }
    const std::vector<matcher::ConflictCluster>& conflictClusters() const override { return m_clusters; }

private:
    const core::SnippetStore& m_store;
    std::vector<matcher::Conflict> m_conflicts;
    std::vector<matcher::ConflictCluster> m_clusters;
    std::unique_ptr<matcher::TriggerMatcher> m_matcher;
};

// A library in memory (nothing is saved: the save waits on a scheduler no
// one advances) with the model over it.
struct Harness {
    std::filesystem::path dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    std::unique_ptr<core::SnippetStore> store;
    std::unique_ptr<core::FlightRecorder> recorder;
    std::unique_ptr<MatcherLink> link;
    std::unique_ptr<app::EditorModel> model;

    Harness(int groups, int perGroup)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "typlark-editor-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        dir = pattern;
        store = std::make_unique<core::SnippetStore>(core::StoreLayout(dir), std::chrono::milliseconds(500), scheduler,
                                                     clock);
        recorder = std::make_unique<core::FlightRecorder>(core::StoreLayout(dir), 10'000'000, 3);
        std::mt19937 rng(7);
        for (int g = 0; g < groups; ++g) {
            core::SnippetGroup group;
            group.id = core::Uuid::random();
            group.name = "Group " + std::to_string(g);
            group.order = g + 1;
            for (int s = 0; s < perGroup; ++s) {
                core::Snippet snippet;
                snippet.id = core::Uuid::random();
                snippet.label = text(rng, 12 + rng() % 20);
                // Appended piece by piece: GCC 12 warns falsely on "a" + string.
                snippet.abbreviation = std::to_string(g);
                snippet.abbreviation.insert(0, 1, 'a');
                snippet.abbreviation.append("x").append(std::to_string(s));
                snippet.content = text(rng, 50 + rng() % 1951);
                snippet.tags = {kWords[rng() % std::size(kWords)]};
                snippet.notes = s % 4 == 0 ? text(rng, 40) : "";
                snippet.createdAt = clock.now();
                snippet.modifiedAt = clock.now();
                snippet.expansionCount = static_cast<std::int64_t>(rng() % 500);
                group.snippets.push_back(std::move(snippet));
            }
            store->add(std::move(group));
        }
        link = std::make_unique<MatcherLink>(*store);
        model = std::make_unique<app::EditorModel>(
            app::EditorModel::Dependencies{*store, *recorder, scheduler, clock, *link});
    }
    ~Harness()
    {
        model.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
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
