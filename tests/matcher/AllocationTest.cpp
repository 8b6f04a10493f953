// SPDX-License-Identifier: GPL-3.0-or-later
// The matcher runs on the keyboard thread under the tap's lock: an ordinary
// keystroke must not reach the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "TestRules.h"
#include "matcher/TriggerMatcher.h"

// Sanitizer builds keep their own allocator.
#if defined(__SANITIZE_ADDRESS__)
#define TYPLARK_COUNT_ALLOCATIONS 0
#else
#define TYPLARK_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
} // namespace

#if TYPLARK_COUNT_ALLOCATIONS
// GCC cannot tell that these replace the global pair, so it takes free() of
// what this operator new returned for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
#endif

using namespace typlark::matcher;
using typlark::matcher::test::rule;

TEST(TriggerMatcher, OrdinaryKeystrokesDoNotAllocate)
{
    if (!TYPLARK_COUNT_ALLOCATIONS) {
        GTEST_SKIP() << "allocations are not counted under the address sanitizer";
    }
    std::vector<MatchRule> rules;
    for (std::uint32_t i = 0; i < 200; ++i) {
        rules.push_back(
            rule(i + 1, ";w" + std::to_string(i), TimingRule::atDelimiterKeep, static_cast<CaseRule>(i % 3)));
    }
    rules.push_back(rule(500, "zq\xC3\xA9", TimingRule::immediate, CaseRule::ignore));
    rules.push_back(rule(501, "(\\d+)x", TimingRule::atDelimiterKeep, CaseRule::sensitive, true));
    TriggerMatcher matcher(rules, {" ", "\t"});

    // Fill every buffer slot once so later keys reuse their storage.
    for (int i = 0; i < 70; ++i) {
        matcher.feed("m");
    }
    const char* keys[] = {"h",        "e", "l", "l", "o", "W", "\xC3\xA9", "\xC3\x89",
                          "\xCE\xA3", "1", "2", ";", "w", "7", "q"};
    counting = true;
    for (int round = 0; round < 100; ++round) {
        for (const char* key : keys) {
            matcher.feed(key);
        }
        matcher.backspace();
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}
