// SPDX-License-Identifier: GPL-3.0-or-later
// Listing 100 conflict files for the Sync pane: under 50 ms.
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include "app/sync/SyncConflicts.h"
#include "core/Document.h"
#include "core/ManualScheduler.h"
#include "core/StoreTempDir.h"

namespace {

using namespace typlark;

void BM_RefreshHundredConflicts(benchmark::State& state)
{
    test::TempDir root;
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    core::SnippetStore store(core::StoreLayout(root.path()), std::chrono::milliseconds(500), scheduler, clock);
    (void)store.load();
    const auto folder = root.path() / "sync" / "conflicts";
    std::filesystem::create_directories(folder);
    // The loop writes 100 groups with 5 snippets each, one conflict file per group.
    for (int i = 0; i < 100; ++i) {
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = std::string("Group ").append(std::to_string(i));
        for (int k = 0; k < 5; ++k) {
            core::Snippet snippet;
            snippet.id = core::Uuid::random();
            snippet.abbreviation = std::string("s").append(std::to_string(k));
            snippet.content = std::string("Set aside text number ").append(std::to_string(k));
            group.snippets.push_back(snippet);
        }
        char stamp[24];
        // The seconds field is i % 60, so i = 61 gives "-01" again; the file names stay distinct
        // through the random group ID that starts each one.
        std::snprintf(stamp, sizeof stamp, "2024-05-01T10-11-%02d", i % 60);
        // Files are named "<group id>.conflict-<stamp>.json" and hold a version 1 document of the
        // group.
        std::ofstream(folder / (group.id.toString() + ".conflict-" + std::string(stamp) + ".json"))
            << core::Document<core::SnippetGroup>(1, group).encode();
    }
    for (auto _ : state) {
        // Each pass lists and reads the whole folder again.
        benchmark::DoNotOptimize(app::SyncConflicts::list(folder, store));
    }
}
BENCHMARK(BM_RefreshHundredConflicts)->Unit(benchmark::kMillisecond);

} // namespace
