// SPDX-License-Identifier: GPL-3.0-or-later
// Targets on a developer machine, with 10,000 snippets in 100 groups: the
// find-and-replace preview per keystroke under 30 ms for plain text and
// 60 ms for a regular expression (4 fields searched); one keystroke in a
// group's name (group write and matcher rebuild) under 16 ms; the tag
// sheet's check states (3 tags per snippet, all chosen) under 10 ms.
#include <benchmark/benchmark.h>

#include "core/SnippetStore.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/editor/EditorModel.h"
#include "app/editor/sheets/FindReplaceState.h"
#include "app/editor/sheets/GroupSettingsLogic.h"
#include "app/editor/sheets/TagState.h"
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

// The rebuild the application runs.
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

// 10,000 snippets in 100 groups, in memory (the save never comes).
struct Harness {
    std::filesystem::path dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    std::unique_ptr<core::SnippetStore> store;
    std::unique_ptr<core::FlightRecorder> recorder;
    std::unique_ptr<MatcherLink> link;
    std::unique_ptr<app::EditorModel> model;
    std::vector<core::Uuid> groupIDs;
    std::vector<core::Uuid> snippetIDs;

    Harness()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "typlark-sheets-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        dir = pattern;
        store = std::make_unique<core::SnippetStore>(core::StoreLayout(dir), std::chrono::milliseconds(500), scheduler,
                                                     clock);
        recorder = std::make_unique<core::FlightRecorder>(core::StoreLayout(dir), 10'000'000, 3);
        std::mt19937 rng(11);
        for (int g = 0; g < 100; ++g) {
            core::SnippetGroup group;
            group.id = core::Uuid::random();
            group.name = "Group " + std::to_string(g);
            group.order = g + 1;
            for (int s = 0; s < 100; ++s) {
                core::Snippet snippet;
                snippet.id = core::Uuid::random();
                snippet.label = text(rng, 12 + rng() % 20);
                snippet.abbreviation = std::to_string(g);
                snippet.abbreviation.insert(0, 1, 'a');
                snippet.abbreviation.append("x").append(std::to_string(s));
                snippet.content = text(rng, 50 + rng() % 951);
                snippet.notes = text(rng, 40);
                for (int t = 0; t < 3; ++t) {
                    snippet.tags.emplace_back(kWords[rng() % std::size(kWords)]);
                }
                snippet.createdAt = clock.now();
                snippet.modifiedAt = clock.now();
                snippetIDs.push_back(snippet.id);
                group.snippets.push_back(std::move(snippet));
            }
            groupIDs.push_back(group.id);
            store->add(std::move(group));
        }
        link = std::make_unique<MatcherLink>(*store);
        link->rebuildMatcher();
        model = std::make_unique<app::EditorModel>(
            app::EditorModel::Dependencies{*store, *recorder, scheduler, clock, *link});
    }
    ~Harness()
    {
        model.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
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
    for (auto _ : state) {
        query.find = before;
        state.PauseTiming();
        sheet.setQuery(query);
        state.ResumeTiming();
        query.find = after;
        sheet.setQuery(query);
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
