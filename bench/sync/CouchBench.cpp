// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test's 1,500-snippet group as a CouchDB record: encode and
// decode should each stay under 100 ms.
#include <benchmark/benchmark.h>

#include "core/Uuid.h"
#include "sync/couch/GroupRecord.h"

namespace {

using namespace typlark;

core::SnippetGroup largeGroup()
{
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = "Self-test large";
    // The group holds 1,500 snippets. Each one's content is a random UUID string followed by 40
    // repeats of " filler <i>": snippet 7 ends with 40 copies of " filler 7".
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        core::Snippet snippet;
        snippet.id = core::Uuid::random();
        snippet.label = "Snippet " + n;
        snippet.abbreviation = "stbig" + n;
        snippet.content = core::Uuid::random().toString();
        for (int k = 0; k < 40; ++k) {
            snippet.content += " filler " + n;
        }
        group.snippets.push_back(std::move(snippet));
    }
    return group;
}

void BM_GroupRecordEncode(benchmark::State& state)
{
    const auto group = largeGroup();
    for (auto _ : state) {
        // A new document each pass makes every encode start from an empty record.
        sync::couch::CouchDocument doc;
        sync::couch::GroupRecord::encode(group, doc);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_GroupRecordEncode)->Unit(benchmark::kMillisecond);

void BM_GroupRecordDecode(benchmark::State& state)
{
    sync::couch::CouchDocument doc;
    // The group is encoded once, outside the loop, and every pass decodes that same record.
    sync::couch::GroupRecord::encode(largeGroup(), doc);
    // Reports the attachment size, or 0 when encode left no attachment.
    state.counters["compressed"] = static_cast<double>(doc.attachment ? doc.attachment->size() : 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sync::couch::GroupRecord::decode(doc));
    }
}
BENCHMARK(BM_GroupRecordDecode)->Unit(benchmark::kMillisecond);

} // namespace
