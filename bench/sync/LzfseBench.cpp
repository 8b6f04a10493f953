// SPDX-License-Identifier: GPL-3.0-or-later
// LZFSE on snippet-like text: decode should reach 300 MB/s, encode 60 MB/s.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "sync/lzfse/Lzfse.h"

namespace {

std::string sampleText(std::size_t size)
{
    static const char* words[] = {"Dear ",     "customer, ", "thank you ", "for ",         "your ",
                                  "order ",    "#",          "1234",       ".\n",          "Kind regards, ",
                                  "the team ", "snippet ",   "{{date}} ",  "abbreviation "};
    // The fixed seed makes the text identical on every run.
    std::mt19937 rng(11);
    std::string out;
    while (out.size() < size) {
        // The modulus 14 matches the number of entries in words.
        out += words[rng() % 14];
    }
    // The last appended word is cut so the text is exactly size bytes.
    out.resize(size);
    return out;
}

void BM_LzfseEncodeText(benchmark::State& state)
{
    // 4 << 20 is 4,194,304 bytes of input.
    const std::string text = sampleText(4 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(typlark::sync::lzfse::encode(text));
    }
    // The byte count is the uncompressed size in both benchmarks, so both rates are in input MB/s.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LzfseEncodeText)->Unit(benchmark::kMillisecond);

void BM_LzfseDecodeText(benchmark::State& state)
{
    const std::string text = sampleText(4 << 20);
    const std::string encoded = typlark::sync::lzfse::encode(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(typlark::sync::lzfse::decode(encoded));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The ratio is compressed size over input size; 0.25 would mean a quarter of the size.
    state.counters["ratio"] = static_cast<double>(encoded.size()) / static_cast<double>(text.size());
}
BENCHMARK(BM_LzfseDecodeText)->Unit(benchmark::kMillisecond);

} // namespace
