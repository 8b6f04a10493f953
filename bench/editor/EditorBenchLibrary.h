// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor's benchmarks share: words for made-up snippets, the
// matcher rebuild the application runs, and a library in memory (nothing is
// saved: the save waits on a scheduler no one advances) with the model over
// it.
#pragma once

#include "core/SnippetStore.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/editor/EditorModel.h"
#include "app/expansion/ExpansionController.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "matcher/TriggerMatcher.h"

namespace typlark::bench {

inline const char* const kWords[] = {"meeting",  "invoice", "thanks", "schedule", "report", "project",
                                     "follow",   "update",  "review", "address",  "phone",  "please",
                                     "attached", "regards", "today",  "tomorrow", "client", "support",
                                     "issue",    "release", "Grüße",  "straße"};

inline std::string text(std::mt19937& rng, std::size_t characters)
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

// An empty library in a throw-away folder; the benchmark adds its groups,
// then calls attachModel().
struct BenchLibrary {
    // First, so it goes last.
    test::TempDir temp;
    std::filesystem::path dir = temp.path();
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    std::unique_ptr<core::SnippetStore> store;
    std::unique_ptr<core::FlightRecorder> recorder;
    std::unique_ptr<MatcherLink> link;
    std::unique_ptr<app::EditorModel> model;

    explicit BenchLibrary(const char* folderPrefix)
        : temp(folderPrefix)
    {
        store = std::make_unique<core::SnippetStore>(core::StoreLayout(dir), std::chrono::milliseconds(500), scheduler,
                                                     clock);
        recorder = std::make_unique<core::FlightRecorder>(core::StoreLayout(dir), 10'000'000, 3);
    }

    // Groups of made-up snippets ("Group 0", …, in that order): labels of
    // 12–31 characters, abbreviations a<group>x<n>, contents of 50–2,000
    // characters, one tag, notes on every fourth.
    void addGroups(int groups, int perGroup, std::mt19937& rng)
    {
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
                snippet.rare().tags = {kWords[rng() % std::size(kWords)]};
                snippet.rare().notes = s % 4 == 0 ? text(rng, 40) : "";
                snippet.createdAt = clock.now();
                snippet.modifiedAt = clock.now();
                snippet.rare().expansionCount = static_cast<std::int64_t>(rng() % 500);
                group.snippets.push_back(std::move(snippet));
            }
            store->add(std::move(group));
        }
    }

    void attachModel(bool rebuildFirst)
    {
        link = std::make_unique<MatcherLink>(*store);
        if (rebuildFirst) {
            link->rebuildMatcher();
        }
        model = std::make_unique<app::EditorModel>(
            app::EditorModel::Dependencies{*store, *recorder, scheduler, clock, *link});
    }
};

} // namespace typlark::bench
