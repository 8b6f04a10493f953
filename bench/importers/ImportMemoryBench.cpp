// SPDX-License-Identifier: GPL-3.0-or-later
// Memory and time of importing large tables: the file read into a plan,
// then the plan applied to an empty library (backup and flushes included),
// as the import sheet does. Target: the peak heap during the import under
// ten times the file's size, and under 1 GB for a file at the 64 MiB cap.
//
// Counters: file_MB, peak_MB (the most heap live at once, counted by this
// program's operator new), read_peak_MB (the same while the file is read
// into a plan), peak_per_file (peak_MB / file_MB), snippets, and
// rss_MB (the process's peak resident size so far: it only grows, so read it
// for the first case run, or run one case with --benchmark_filter).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "TempDir.h"
#include "core/BackupManager.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"
#include "importers/ImportApplier.h"
#include "importers/Importers.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* counted(void* block)
{
    if (!block) {
        throw std::bad_alloc();
    }
    const std::size_t now = liveBytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) { }
    return block;
}

void release(void* block)
{
    if (block) {
        liveBytes.fetch_sub(malloc_usable_size(block));
        std::free(block);
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size)
{
    return counted(std::malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t align)
{
    const auto a = static_cast<std::size_t>(align);
    return counted(std::aligned_alloc(a, (size + a - 1) / a * a));
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
void operator delete(void* block) noexcept
{
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    release(block);
}

using namespace typlark;

namespace {

constexpr double mb = 1024.0 * 1024.0;

// The generated tables, kept until the program ends.
const test::TempDir& files()
{
    static const test::TempDir folder("typlark-bench-import-memory");
    return folder;
}

// Writes rows until the file reaches `bytes`; `row(i)` gives row i.
template <typename Row> std::filesystem::path table(const std::string& name, std::size_t bytes, Row row)
{
    const auto path = files() / name;
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (std::size_t i = 0;; ++i) {
        const std::string line = row(i);
        if (written + line.size() > bytes) {
            break;
        }
        out << line;
        written += line.size();
    }
    return path;
}

std::string shortRow(std::size_t i)
{
    const std::string number = std::to_string(i);
    std::string row;
    row.append("a").append(number).append("\tt").append(number).append("\n");
    return row;
}

// One million short rows, about 15.7 MB.
std::filesystem::path millionRows()
{
    return table("million.tsv", 15'700'000, shortRow);
}

// About 94,000 rows of 640 bytes, 60 MB.
std::filesystem::path wideRows()
{
    const std::string text(600, 'x');
    return table("wide.csv", 60'000'000, [&text](std::size_t i) {
        return "ab" + std::to_string(i) + ",\"Dear customer, " + text + "\",Reply " + std::to_string(i) + "\n";
    });
}

// Short rows up to the 64 MiB cap on what an import reads.
std::filesystem::path capRows()
{
    return table("cap.tsv", 64u * 1024 * 1024 - 1024, shortRow);
}

// About 93,000 rows of 720 bytes up to the cap, under the 100,000 rows a
// table may hold.
std::filesystem::path capWideRows()
{
    const std::string text(680, 'x');
    return table("cap-wide.csv", 64u * 1024 * 1024 - 1024, [&text](std::size_t i) {
        return "ab" + std::to_string(i) + ",\"Dear customer, " + text + "\",Reply " + std::to_string(i) + "\n";
    });
}

double residentMB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void importTable(benchmark::State& state, const std::filesystem::path& file)
{
    const double fileMB = static_cast<double>(std::filesystem::file_size(file)) / mb;
    double peak = 0;
    double readPeak = 0;
    std::size_t snippets = 0;
    std::string outcome;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<test::TempDir>("typlark-bench-import-memory");
        const auto root = folder->path();
        const core::Date now = core::currentDate();
        core::ManualClock clock(now);
        core::ManualScheduler scheduler(clock);
        auto store = std::make_unique<core::SnippetStore>(core::StoreLayout(root), std::chrono::milliseconds(500),
                                                          scheduler, clock);
        (void)store->load();
        const core::BackupManager backups{core::StoreLayout(root)};
        const std::size_t before = liveBytes.load();
        peakBytes.store(before);
        state.ResumeTiming();

        auto plan = importers::Importers::plan(file);
        readPeak = static_cast<double>(peakBytes.load() - before) / mb;
        if (plan) {
            snippets = plan->snippetCount();
            // As the sheet does, the plan is handed to the import, not copied.
            auto applied = importers::ImportApplier::apply(std::move(*plan), *store, &backups, "bench");
            outcome = applied ? applied->summary() : applied.error().message();
        } else {
            snippets = 0;
            outcome = plan.error().message();
        }

        state.PauseTiming();
        peak = static_cast<double>(peakBytes.load() - before) / mb;
        store.reset();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = fileMB;
    state.counters["peak_MB"] = peak;
    state.counters["read_peak_MB"] = readPeak;
    state.counters["peak_per_file"] = peak / fileMB;
    state.counters["snippets"] = static_cast<double>(snippets);
    state.counters["rss_MB"] = residentMB();
    state.SetLabel(outcome.substr(0, 80));
}

void BM_ImportMillionShortRows(benchmark::State& state)
{
    importTable(state, millionRows());
}
BENCHMARK(BM_ImportMillionShortRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportSixtyMBWideRows(benchmark::State& state)
{
    importTable(state, wideRows());
}
BENCHMARK(BM_ImportSixtyMBWideRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportCapShortRows(benchmark::State& state)
{
    importTable(state, capRows());
}
BENCHMARK(BM_ImportCapShortRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportCapWideRows(benchmark::State& state)
{
    importTable(state, capWideRows());
}
BENCHMARK(BM_ImportCapWideRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
