// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unordered_set>

#include "core/ManualScheduler.h"
#include "engine/ExpansionEngine.h"

using namespace typlark;
using namespace typlark::engine;

namespace {

// Builds a request with the fourth and sixth fields left empty. The positional order is typed
// text, expansion text, trailing text, an optional field, caret offset, and a second optional
// field.
ExpansionRequest request(std::string typed, std::string text, std::string trailing, int caretOffset)
{
    return ExpansionRequest{std::move(typed), std::move(text), std::move(trailing),
                            std::nullopt,     caretOffset,     std::nullopt};
}

} // namespace

TEST(ExpansionRequestTest, DerivedValues)
{
    // With no text and no trailing text, nothing is inserted. caretBack is then just the caret
    // offset, 2, and charactersToDelete counts the two characters of ";x".
    const auto empty = request(";x", "", "", 2);
    EXPECT_EQ(empty.inserted(), "");
    EXPECT_EQ(empty.caretBack(), 2);
    EXPECT_EQ(empty.charactersToDelete(), 2u);

    // caretBack adds the trailing length to the caret offset: 2 + 1 for the space gives 3 steps
    // back.
    EXPECT_EQ(request("a", "hello", " ", 2).caretBack(), 3);
    // With no caret offset the caret still ends between the text and the space.
    EXPECT_EQ(request("a", "hello", " ", 0).caretBack(), 1);
    // inserted is the text followed by the trailing text, so "hello" + " " gives "hello ".
    EXPECT_EQ(request("a", "hello", " ", 0).inserted(), "hello ");

    // A family emoji of several code points and a flag are one character each.
    EXPECT_EQ(
        request(";\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1EB\U0001F1F7", "", "", 0).charactersToDelete(), 3u);
}

// Changing only richText must break equality, and the set must then keep exactly two distinct
// requests out of the three given.
TEST(ExpansionRequestTest, EqualityAndHashCoverEveryField)
{
    const auto base = request("a", "b", "c", 1);
    auto other = base;
    EXPECT_EQ(base, other);
    other.richText = "{\\rtf1}";
    EXPECT_NE(base, other);
    std::unordered_set<ExpansionRequest> set{base, other, base};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ExpansionOutcomeTest, Accessors)
{
    // Only the inserted outcome carries a duration, and it has no reason.
    const auto inserted = ExpansionOutcome::inserted(1.5);
    EXPECT_EQ(inserted.word(), "inserted");
    EXPECT_EQ(inserted.reason(), std::nullopt);
    EXPECT_TRUE(inserted.succeeded());
    EXPECT_DOUBLE_EQ(inserted.milliseconds(), 1.5);

    // A refusal keeps its reason string, and does not count as success.
    const auto unsupported = ExpansionOutcome::unsupported("x");
    EXPECT_EQ(unsupported.word(), "unsupported");
    EXPECT_EQ(unsupported.reason(), "x");
    EXPECT_FALSE(unsupported.succeeded());

    EXPECT_EQ(ExpansionOutcome::failed("y").word(), "failed");
    // The kind takes part in equality even when the reasons match, and so does the duration of two
    // insertions.
    EXPECT_NE(ExpansionOutcome::failed("y"), ExpansionOutcome::unsupported("y"));
    EXPECT_NE(ExpansionOutcome::inserted(1), ExpansionOutcome::inserted(2));
    EXPECT_EQ(std::hash<ExpansionOutcome>{}(ExpansionOutcome::failed("y")),
              std::hash<ExpansionOutcome>{}(ExpansionOutcome::failed("y")));
}

// The manual clock starts at 100 ms, so the start reading is not zero; after 7 more ms the
// difference is exactly 7.0.
TEST(EngineClockTest, MillisNeverGoNegative)
{
    core::ManualClock clock;
    clock.advance(std::chrono::milliseconds(100));
    const auto start = EngineClock::now(clock);
    clock.advance(std::chrono::milliseconds(7));
    EXPECT_DOUBLE_EQ(EngineClock::millis(clock, start), 7.0);
    // A reading from the future gives 0, not a wrapped value.
    EXPECT_DOUBLE_EQ(EngineClock::millis(clock, start + 1'000'000'000ULL), 0.0);
    // The overload without a clock reads the real clock; a start far ahead of it is clamped to 0
    // as well.
    EXPECT_DOUBLE_EQ(EngineClock::millis(EngineClock::now() + 1'000'000'000ULL), 0.0);
}

// Every strategy must survive a round trip through its raw name. Parsing is exact and case
// sensitive, so "keyevents" and unknown or empty names give nullopt.
TEST(StrategyTest, RawValuesAreExact)
{
    for (const auto strategy : allStrategies) {
        EXPECT_EQ(strategyFromRaw(toRaw(strategy)), strategy);
    }
    EXPECT_EQ(toRaw(Strategy::accessibility), "AXReplace");
    EXPECT_EQ(toRaw(Strategy::keyEvents), "KeyEvents");
    EXPECT_EQ(toRaw(Strategy::pasteboard), "Pasteboard");
    EXPECT_EQ(strategyFromRaw("keyevents"), std::nullopt);
    EXPECT_EQ(strategyFromRaw("NoOp"), std::nullopt);
    EXPECT_EQ(strategyFromRaw(""), std::nullopt);
}
