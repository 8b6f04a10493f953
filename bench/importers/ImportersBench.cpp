// SPDX-License-Identifier: GPL-3.0-or-later
// Import at a large library's size. Targets: reading a 10,000-snippet
// Espanso file or TextExpander group file, and applying a 10,000-snippet
// plan to a 10,000-snippet library (backup and both flushes included), each
// under one second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "SnippetBuilder.h"
#include "TempDir.h"
#include "core/BackupManager.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"
#include "importers/EspansoImporter.h"
#include "importers/Exporter.h"
#include "importers/ImportApplier.h"
#include "importers/TextExpanderImporter.h"

using namespace typlark;

namespace {

// Expected snippet count for each generated file, each plan read back and each apply; a read that
// yields any other count is reported as failed.
constexpr int kSnippets = 10'000;

// Binary mode, so the text reaches the file byte for byte with no newline translation.
void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Three lines joined by two newlines and no trailing newline; the Espanso writer below depends on
// that shape.
std::string body(int i)
{
    return "Thank you for your message number " + std::to_string(i)
        + ". I will get back to you by tomorrow.\nBest regards,\nAnn";
}

const std::filesystem::path& espansoFile()
{
    // The lambda runs once per process, so the file is written only on the first call; the static
    // TempDir keeps the folder until the program ends.
    static const std::filesystem::path file = [] {
        static const test::TempDir folder("typlark-bench-import");
        const auto path = folder / "work.yml";
        std::string text = "matches:\n";
        for (int i = 0; i < kSnippets; ++i) {
            // Each match gets a quoted trigger ":t<i>", a quoted label and a literal block scalar
            // for replace.
            text += "  - trigger: \":t" + std::to_string(i) + "\"\n    label: \"Reply " + std::to_string(i)
                + "\"\n    replace: |\n";
            std::string b = body(i);
            std::size_t start = 0;
            // Splits the body at newlines and indents each line by six spaces under "replace: |".
            // For body(0) the ends are the two newline positions and then b.size(), where start
            // becomes size + 1 and the loop stops after three lines; a body ending in '\n' would
            // add one empty indented line.
            while (start <= b.size()) {
                const auto end = std::min(b.find('\n', start), b.size());
                text += "      " + b.substr(start, end - start) + "\n";
                start = end + 1;
            }
        }
        writeText(path, text);
        return path;
    }();
    return file;
}

const std::filesystem::path& textExpanderFile()
{
    static const std::filesystem::path file = [] {
        // A folder of its own, separate from the Espanso file's, with the same prefix.
        static const test::TempDir folder("typlark-bench-import");
        const auto path = folder / "Work.textexpander";
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "<key>groupName</key><string>Work</string>\n<key>snippetsTE2</key>\n<array>\n";
        for (int i = 0; i < kSnippets; ++i) {
            // One plist dict per snippet; plainText carries the body followed by " %Y-%m-%d %|",
            // so the reader also parses these percent sequences at every entry.
            text += "<dict><key>abbreviation</key><string>;t" + std::to_string(i)
                + "</string><key>plainText</key><string>" + body(i)
                + " %Y-%m-%d %|</string><key>label</key><string>Reply " + std::to_string(i)
                + "</string><key>snippetType</key><integer>0</integer><key>useCount</key><integer>3</integer>"
                  "<key>creationDate</key><date>2024-05-01T12:00:00Z</date></dict>\n";
        }
        text += "</array>\n</dict>\n</plist>\n";
        writeText(path, text);
        return path;
    }();
    return file;
}

void BM_ReadEspanso10k(benchmark::State& state)
{
    const importers::EspansoImporter reader;
    const auto& file = espansoFile();
    for (auto _ : state) {
        auto plan = reader.plan(file);
        // A failed read or a wrong count stops the loop instead of timing a broken reader.
        if (!plan || plan->snippetCount() != kSnippets) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_ReadEspanso10k)->Unit(benchmark::kMillisecond);

void BM_ReadTextExpander10k(benchmark::State& state)
{
    const importers::TextExpanderImporter reader;
    const auto& file = textExpanderFile();
    for (auto _ : state) {
        auto plan = reader.plan(file);
        if (!plan || plan->snippetCount() != kSnippets) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_ReadTextExpander10k)->Unit(benchmark::kMillisecond);

core::Snippet snippet(const std::string& abbreviation, std::string content, core::Date now)
{
    // The label equals the abbreviation and the creation date is the given one; the builder
    // becomes a core::Snippet on return.
    return test::SnippetBuilder(abbreviation, std::move(content)).label(abbreviation).created(now);
}

// Applies 10,000 snippets in 100 groups to a library of 10,000 in 100 groups:
// a third of the plan is already there, a third shares an abbreviation, half
// the groups share a name.
void BM_Apply10kInto10k(benchmark::State& state)
{
    const core::Date now = core::currentDate();
    for (auto _ : state) {
        // Untimed setup: a fresh folder and store in each iteration, so every apply starts from
        // the same 10,000-snippet library.
        state.PauseTiming();
        auto folder = std::make_unique<test::TempDir>("typlark-bench-import");
        const auto root = folder->path();
        core::ManualClock clock(now);
        core::ManualScheduler scheduler(clock);
        auto store = std::make_unique<core::SnippetStore>(core::StoreLayout(root), std::chrono::milliseconds(500),
                                                          scheduler, clock);
        (void)store->load();
        // 100 groups of 100 give abbreviations lib0 to lib9999, each with body(n) as content.
        for (int g = 0; g < 100; ++g) {
            core::SnippetGroup group;
            group.id = core::Uuid::random();
            group.name = "Library " + std::to_string(g);
            group.order = g + 1;
            group.createdAt = now;
            group.modifiedAt = now;
            for (int i = 0; i < 100; ++i) {
                const int n = g * 100 + i;
                group.snippets.push_back(snippet("lib" + std::to_string(n), body(n), now));
            }
            store->add(std::move(group));
        }
        (void)store->flush();
        importers::ImportPlan plan;
        plan.format = "Espanso";
        for (int g = 0; g < 100; ++g) {
            core::SnippetGroup group;
            group.id = core::Uuid::random();
            // Odd groups take the names "Library 1", "Library 3" and so on, equal to existing
            // group names; even groups get new "Imported" names.
            group.name = (g % 2 ? "Library " : "Imported ") + std::to_string(g);
            group.createdAt = now;
            group.modifiedAt = now;
            for (int i = 0; i < 100; ++i) {
                const int n = g * 100 + i;
                // n % 3 picks the case: 0 gives "LIB<n>" with the library's own body, 1 gives
                // "LIB<n>" with "changed", 2 gives "new<n>" with "changed". So n = 0, 1, 2 give
                // LIB0 with body(0), LIB1 with "changed", new2 with "changed"; LIB differs from
                // the library's lib only in case.
                const std::string abbreviation = n % 3 == 2 ? "new" + std::to_string(n) : "LIB" + std::to_string(n);
                group.snippets.push_back(snippet(abbreviation, n % 3 == 0 ? body(n) : "changed", now));
                // Every tenth snippet, 1,000 in all, carries a flag keyed by its id.
                if (n % 10 == 0) {
                    plan.flagged[group.snippets.back().id] = {"Check this one."};
                }
            }
            plan.groups.push_back(std::move(group));
        }
        const core::BackupManager backups{core::StoreLayout(root)};
        state.ResumeTiming();

        auto outcome = importers::ImportApplier::apply(std::move(plan), *store, &backups, "bench");

        state.PauseTiming();
        // The run counts only if every one of the 10,000 planned snippets comes out as either
        // added or skipped as identical.
        if (!outcome || outcome->added + outcome->skippedIdentical != kSnippets) {
            state.SkipWithError("apply failed");
        }
        // The store is destroyed before its folder is removed, and both happen with timing paused.
        store.reset();
        folder.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Apply10kInto10k)->Unit(benchmark::kMillisecond);

// Exports 10,000 snippets in 100 groups in one format, the file written
// through AtomicFile as the export sheet does.
void BM_Export10k(benchmark::State& state)
{
    // DenseRange(0, 4) passes 0 to 4, so allFormats must hold at least five formats.
    const auto format = importers::Exporter::allFormats[static_cast<std::size_t>(state.range(0))];
    const core::Date now = core::currentDate();
    std::vector<core::SnippetGroup> groups;
    for (int g = 0; g < 100; ++g) {
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = "Group " + std::to_string(g);
        group.order = g + 1;
        group.createdAt = now;
        group.modifiedAt = now;
        for (int i = 0; i < 100; ++i) {
            const int n = g * 100 + i;
            // Every snippet carries braces, a comma, double quotes and two tags, so each format's
            // writer has to deal with all of them.
            auto s = snippet("ab" + std::to_string(n), body(n) + " {cursor} {date}, \"quoted\"", now);
            s.rare().tags = {"one", "two"};
            group.snippets.push_back(std::move(s));
        }
        groups.push_back(std::move(group));
    }
    const test::TempDir folder("typlark-bench-import");
    // One file per run, named by the format's extension and overwritten in every iteration.
    const auto file = folder / ("export." + std::string(importers::Exporter::fileExtension(format)));
    for (auto _ : state) {
        if (!importers::Exporter::write(groups, format, file, now)) {
            state.SkipWithError("export failed");
        }
    }
    // The label names the format, since the run's argument is only an index.
    state.SetLabel(std::string(importers::Exporter::word(format)));
}
// One run per format index, 0 to 4.
BENCHMARK(BM_Export10k)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace
