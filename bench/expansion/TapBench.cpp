// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard listener's per-key cost, from the event to the matcher's
// answer, with a library of a thousand triggers. No display needed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/expansion/KeystrokeTap.h"
#include "matcher/TriggerMatcher.h"

using namespace typlark;

namespace {

// Measures the cost of KeystrokeTap::handle per key event, with no display. library builds a
// TriggerMatcher with 1,000 triggers, ";w0" to ";w999". Every third trigger adapts case and the
// rest are case-sensitive, with tab and space as the character set. typing turns a fixed sentence
// containing ";w42" and ";w7" into KeyEvents with tab and space marked held. BM_TapPerKey replays
// those events in a cycle, timing each handle call, and reports p50, p99 and the number of onMatch
// calls.
std::unique_ptr<matcher::TriggerMatcher> library()
{
    std::vector<matcher::MatchRule> rules;
    for (int i = 0; i < 1000; ++i) {
        matcher::MatchRule rule;
        rule.id = core::Uuid::random();
        rule.trigger = ";w" + std::to_string(i);
        rule.caseRule = i % 3 == 0 ? matcher::CaseRule::adapt : matcher::CaseRule::sensitive;
        rules.push_back(std::move(rule));
    }
    return std::make_unique<matcher::TriggerMatcher>(std::move(rules), matcher::CharacterSet{"\t", " "});
}

std::vector<platform::KeyEvent> typing()
{
    const std::string text = "the quick brown fox ;w42\tjumps over ;w7 the lazy dog. ";
    std::vector<platform::KeyEvent> events;
    for (const char c : text) {
        platform::KeyEvent event;
        // Ordinary characters use their byte value as the keysym; only tab is mapped to the tab
        // keysym.
        event.keysym = c == '\t' ? platform::keysym::tab : static_cast<unsigned char>(c);
        event.text = std::string(1, c);
        event.held = c == '\t' || c == ' ';
        events.push_back(event);
    }
    return events;
}

void BM_TapPerKey(benchmark::State& state)
{
    app::KeystrokeTap tap;
    tap.setMatcher(library());
    tap.setCapturing(true, 20);
    int matches = 0;
    tap.onMatch = [&](matcher::Match, std::uint64_t, std::uint64_t) { ++matches; };
    const auto events = typing();
    std::vector<double> micros;
    // Reserving 1<<20 slots keeps push_back from reallocating during timing; past that, samples
    // are dropped while iterations go on.
    micros.reserve(1 << 20);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tap.handle(events[i]));
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        if (micros.size() < micros.capacity()) {
            micros.push_back(took.count());
        }
        // Wrapping replays the sentence, so matches grows with the iteration count.
        i = (i + 1) % events.size();
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        // With 1,000 samples, p99 reads index 990.
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
    state.counters["matches"] = matches;
}
BENCHMARK(BM_TapPerKey);

} // namespace
