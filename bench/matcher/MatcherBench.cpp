// SPDX-License-Identifier: GPL-3.0-or-later
// Matcher costs on the keyboard thread and at rebuild time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "matcher/TriggerMatcher.h"

using namespace typlark::matcher;

namespace {

// `typingStream` draws most of its typed words from this list. Every entry starts with a lowercase
// ASCII letter, which the capitalising step relies on.
const std::vector<std::string> kWords = {
    "the",   "of",     "and",     "to",      "in",     "is",      "you",     "that", "it",    "he",    "was",   "for",
    "on",    "are",    "as",      "with",    "his",    "they",    "at",      "be",   "this",  "have",  "from",  "or",
    "one",   "had",    "by",      "word",    "but",    "not",     "what",    "all",  "were",  "we",    "when",  "your",
    "can",   "said",   "there",   "use",     "an",     "each",    "which",   "she",  "do",    "how",   "their", "if",
    "will",  "up",     "other",   "about",   "out",    "many",    "then",    "them", "these", "so",    "some",  "her",
    "would", "make",   "like",    "him",     "into",   "time",    "has",     "look", "two",   "more",  "write", "go",
    "see",   "number", "no",      "way",     "could",  "people",  "my",      "than", "first", "water", "been",  "call",
    "who",   "oil",    "its",     "now",     "find",   "long",    "down",    "day",  "did",   "get",   "come",  "made",
    "may",   "part",   "meeting", "regards", "thanks", "address", "invoice",
};

// `n` is stored big-endian in bytes 8 to 15, and byte 0 is fixed to 0x42. For example, `n = 258`
// sets `bytes[14] = 0x01` and `bytes[15] = 0x02`. Distinct `n` give distinct IDs.
typlark::core::Uuid idFor(std::size_t n)
{
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    bytes[0] = 0x42;
    return typlark::core::Uuid(bytes);
}

std::string randomWord(std::mt19937& random, int minLength, int maxLength)
{
    // The length is drawn from `[minLength, maxLength]`. For example, 3 and 9 give `random() % 7`,
    // which is 0 to 6, so lengths 3 to 9.
    const int length = minLength + static_cast<int>(random() % static_cast<unsigned>(maxLength - minLength + 1));
    std::string out;
    for (int i = 0; i < length; ++i) {
        out += static_cast<char>('a' + random() % 26);
    }
    return out;
}

// A library as people keep one: mostly ";abbrev" waiting for Tab, some
// immediate, some ignoring or adapting case, a few groups with their own keys.
std::vector<MatchRule> literalRules(std::size_t count, unsigned seed = 7)
{
    // The fixed seed makes a given count always produce the same rules, so runs can be compared.
    std::mt19937 random(seed);
    std::vector<MatchRule> rules;
    rules.reserve(count);
    // These are the four terminator sets a rule can be given instead of the matcher's default.
    const std::vector<CharacterSet> groupKeys = {{"\t"}, {"\t", " "}, {" ", ".", ",", "!", "?"}, {"\t", "\n", "\r"}};
    for (std::size_t i = 0; i < count; ++i) {
        MatchRule rule;
        rule.id = idFor(i);
        // `kind` 0 to 6 (seven in ten) gives a ";" prefix and 7 to 8 a bare word. `kind` 9 gives a
        // "//" prefix and the only immediate timing. The rest pick keep or drop at the delimiter
        // by coin flip.
        const unsigned kind = random() % 10;
        rule.trigger = (kind < 7 ? ";" : kind < 9 ? "" : "//") + randomWord(random, 3, 9);
        rule.timing = kind == 9 ? TimingRule::immediate
                                : (random() % 2 ? TimingRule::atDelimiterKeep : TimingRule::atDelimiterDrop);
        // Picks evenly among the first three `CaseRule` values.
        rule.caseRule = static_cast<CaseRule>(random() % 3);
        // One rule in four gets its own terminators.
        if (random() % 4 == 0) {
            rule.terminators = groupKeys[random() % groupKeys.size()];
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// IDs start at `firstId`, so callers can place them after the literal rules' IDs 0 to count-1.
std::vector<MatchRule> regexRules(std::size_t count, std::size_t firstId)
{
    const std::vector<std::string> patterns = {
        ";d(\\d+)",           "(?<n>\\d+)x(?<m>\\d+)", ";[a-z]+@",       "\\b(\\w+)\\.mail", ";t(\\d{1,2}):(\\d\\d)",
        "#(?<tag>[A-Za-z]+)", ";(usd|eur)(\\d+)",      "(?i);sig(\\d)?", ":([a-z_]+):",      "\\$(\\d+(?:\\.\\d\\d)?)",
    };
    std::vector<MatchRule> rules;
    for (std::size_t i = 0; i < count; ++i) {
        MatchRule rule;
        rule.id = idFor(firstId + i);
        // The first ten rules use the patterns as written. From `i = 10` on, the index is
        // appended; for example, `i = 12` gives ";[a-z]+@12". This keeps every trigger distinct.
        rule.trigger = patterns[i % patterns.size()] + (i >= patterns.size() ? std::to_string(i) : std::string());
        rule.timing = TimingRule::atDelimiterKeep;
        // Odd indices ignore case; one rule in three only ends on Tab.
        rule.caseRule = i % 2 ? CaseRule::ignore : CaseRule::sensitive;
        rule.isRegex = true;
        if (i % 3 == 0) {
            rule.terminators = CharacterSet{"\t"};
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// Ordinary prose with punctuation, the odd correction, and now and then a
// trigger from the library followed by Tab.
std::vector<std::string> typingStream(const std::vector<MatchRule>& rules, std::size_t length)
{
    // The seed is fixed so every run types the same keys.
    std::mt19937 random(11);
    std::vector<std::string> keys;
    // The last word can overshoot `length`, so a little slack is reserved. The stream ends at or
    // just past `length` keys.
    keys.reserve(length + 64);
    while (keys.size() < length) {
        // A roll of 0 to 2 (3%) types a rule's trigger and Tab. 3 to 7 types a capitalised common
        // word, and the rest a lowercase one.
        const unsigned roll = random() % 100;
        std::string word;
        if (roll < 3) {
            word = rules[random() % rules.size()].trigger;
        } else {
            word = kWords[random() % kWords.size()];
            if (roll < 8) {
                // Subtracting 32 turns the first lowercase ASCII letter into its uppercase form.
                word[0] = static_cast<char>(word[0] - 32);
            }
        }
        for (char c : word) {
            keys.emplace_back(1, c);
        }
        // A trigger is followed only by Tab, with no correction, punctuation or space.
        if (roll < 3) {
            keys.emplace_back("\t");
            continue;
        }
        // Rolls 17, 34, 51, 68 and 85 add a backspace after the word (roll 0 already took the
        // trigger branch).
        if (roll % 17 == 0) {
            keys.emplace_back("\b");
        }
        // Rolls 11, 22 through 99 add punctuation: odd rolls a comma, even rolls a period. For
        // example, 33 gives "," and 22 gives ".".
        if (roll % 11 == 0) {
            keys.emplace_back(roll % 2 ? "," : ".");
        }
        keys.emplace_back(" ");
    }
    return keys;
}

// This is a nearest-rank percentile without interpolation, at index `floor(p * (n - 1))`. For
// example, 101 samples at 0.99 give index 99. `nth_element` reorders the caller's vector. Empty
// input gives 0.
double percentile(std::vector<double>& samples, double p)
{
    if (samples.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

} // namespace

// Per keystroke: median and p99, split into keys that can end a trigger
// (they may run the regex rules) and all the others. Figures include the
// clock reads around each feed (~20 ns).
static void BM_FeedPerKeystroke(benchmark::State& state)
{
    const auto literalCount = static_cast<std::size_t>(state.range(0));
    std::vector<MatchRule> rules = literalRules(literalCount);
    // The stream is built before the regex rules are appended, so the triggers it types are all
    // literal.
    const std::vector<std::string> stream = typingStream(rules, 20000);
    // Regex IDs start at `literalCount`, right after the literal IDs.
    for (MatchRule& r : regexRules(50, literalCount)) {
        rules.push_back(std::move(r));
    }
    TriggerMatcher matcher(rules, CharacterSet{"\t", " "});
    // This is held by reference into `matcher`, so it is only valid while `matcher` lives. Keys in
    // this set are timed as "ending".
    const CharacterSet& terminators = matcher.anyTerminator();

    std::vector<double> plain;
    std::vector<double> ending;
    // Only `plain` is reserved; the rarer ending keys grow their vector as needed.
    plain.reserve(1 << 20);
    std::size_t at = 0;
    std::size_t matches = 0;
    for (auto _ : state) {
        const std::string& key = stream[at];
        // The stream wraps, so runs longer than 20,000 keystrokes replay it from the start.
        at = (at + 1) % stream.size();
        const auto start = std::chrono::steady_clock::now();
        // Backspace keys go to `backspace()`, not `feed()`, and are timed like any other key.
        if (key == "\b") {
            matcher.backspace();
        } else if (matcher.feed(key)) {
            ++matches;
        }
        const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        (terminators.count(key) ? ending : plain).push_back(ns);
    }
    // Percentiles are taken once, over every keystroke of every iteration.
    state.counters["plain_p50_ns"] = percentile(plain, 0.50);
    state.counters["plain_p99_ns"] = percentile(plain, 0.99);
    state.counters["ending_p50_ns"] = percentile(ending, 0.50);
    state.counters["ending_p99_ns"] = percentile(ending, 0.99);
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_FeedPerKeystroke)->Arg(1000)->Arg(10000)->Arg(100000);

static void BM_Build(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    // `count - 50` literal rules plus 50 regex rules make `count` in total; 10,000 gives 9,950
    // literal. Regex IDs start at `count`, leaving IDs 9,950 to 9,999 unused.
    std::vector<MatchRule> rules = literalRules(count - 50);
    for (MatchRule& r : regexRules(50, count)) {
        rules.push_back(std::move(r));
    }
    const CharacterSet delimiters{"\t", " "};
    for (auto _ : state) {
        // Only the construction is inside the timed loop; building the rules happens before it.
        TriggerMatcher matcher(rules, delimiters);
        benchmark::DoNotOptimize(matcher);
    }
    state.SetLabel(std::to_string(count) + " rules, 50 of them regex");
}
BENCHMARK(BM_Build)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_Clusters(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<MatchRule> rules = literalRules(count);
    // Unlike `BM_Build`, this keeps all `count` literal rules, so 10,000 gives 10,050 rules.
    for (MatchRule& r : regexRules(50, count)) {
        rules.push_back(std::move(r));
    }
    std::size_t clusters = 0;
    for (auto _ : state) {
        const auto result = TriggerMatcher::clusters(rules);
        clusters = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["clusters"] = static_cast<double>(clusters);
}
BENCHMARK(BM_Clusters)->Arg(10000)->Unit(benchmark::kMillisecond);

// The worst a single regex rule can cost an expansion key: a pattern that
// backtracks catastrophically is stopped at its limit.
static void BM_RegexGivesUp(benchmark::State& state)
{
    MatchRule rule;
    rule.id = idFor(1);
    // The nested repetition is what makes backtracking explode on input it cannot match.
    rule.trigger = "(\\w+\\s?)+";
    rule.isRegex = true;
    TriggerMatcher matcher({rule}, CharacterSet{" "});
    std::size_t matches = 0;
    for (auto _ : state) {
        // Reset, the 63 "w" keys and the "!" are fed with the timer paused. Only the closing space
        // is timed.
        state.PauseTiming();
        matcher.reset();
        for (int i = 0; i < 63; ++i) {
            matcher.feed("w");
        }
        matcher.feed("!");
        state.ResumeTiming();
        matches += matcher.feed(" ") ? 1 : 0;
    }
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_RegexGivesUp)->Unit(benchmark::kMicrosecond);
