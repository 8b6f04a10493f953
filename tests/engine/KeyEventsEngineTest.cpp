// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptedTypingAhead.h"
#include "core/ManualScheduler.h"
#include "engine/ExpansionRouter.h"
#include "engine/KeyEventsEngine.h"
#include "engine/KeyPoster.h"
#include "engine/NamedKey.h"
#include "platform/fake/FakeKeyInjector.h"

using namespace typlark;
using namespace typlark::engine;
using platform::FakeKeyInjector;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Key events engines answer before expand returns, so no scheduler is needed here.
ExpansionOutcome run(ExpansionEngine& engine, const ExpansionRequest& request)
{
    std::optional<ExpansionOutcome> outcome;
    engine.expand(request, [&](ExpansionOutcome o) { outcome = o; });
    EXPECT_TRUE(outcome.has_value()) << "key events finish before expand returns";
    return outcome.value_or(ExpansionOutcome::failed("no outcome"));
}

// Returns `times` copies of `what`, to build expected scripts with repeated keys.
std::vector<std::string> repeated(const std::string& what, int times)
{
    return std::vector<std::string>(static_cast<std::size_t>(times), what);
}

} // namespace

TEST(KeyPosterTest, ChunksNeverSplitACharacter)
{
    struct Case {
        std::string text;
        int maxUnits;
        std::vector<std::string> chunks;
    };
    const std::vector<Case> cases{
        {"abc", 2, {"ab", "c"}},
        {"abc", 1, {"a", "b", "c"}},
        {"", 20, {}},
        // A flag is two code points, four UTF-16 units: one chunk of its own.
        {"\U0001F1EB\U0001F1F7", 2, {"\U0001F1EB\U0001F1F7"}},
        {"a\U0001F1EB\U0001F1F7b", 4, {"a", "\U0001F1EB\U0001F1F7", "b"}},
        // "é" as e + combining acute stays together.
        {"e\u0301e\u0301", 2, {"e\u0301", "e\u0301"}},
        {"H\u00e9 \u2192 \U0001F600", 4, {"H\u00e9 \u2192", " \U0001F600"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyPoster::chunked(c.text, c.maxUnits), c.chunks) << c.text << " / " << c.maxUnits;
    }
}

// Sizes of 0 or less act as 1, so "abc" goes out as three chunks. posted counts two events per
// chunk, 6 here. The burst is closed when the poster is destroyed at the end of the inner scope.
TEST(KeyPosterTest, TypeCountsPairsAndTreatsSmallChunkSizesAsOne)
{
    for (const int chunkSize : {0, 1, -3}) {
        FakeKeyInjector keys;
        {
            KeyPoster poster(keys, 0);
            poster.type("abc", chunkSize);
            EXPECT_EQ(poster.posted(), 6);
        }
        EXPECT_THAT(keys.script(), ElementsAre("text:a", "text:b", "text:c"));
        EXPECT_EQ(keys.bursts, 1) << "the burst ends with the poster";
    }
    FakeKeyInjector keys;
    // The pause given to the poster is set on each event. backspaces(0) and arrows with a negative
    // count post nothing.
    KeyPoster poster(keys, 250);
    poster.type("abc", 2);
    poster.backspaces(0);
    poster.arrows(KeyPoster::Arrow::left, -1);
    EXPECT_THAT(keys.script(), ElementsAre("text:ab", "text:c"));
    EXPECT_EQ(keys.events.front().pause, std::chrono::microseconds(250));
}

// Each chord is logged as its modifiers and key.
TEST(KeyPosterTest, PasteChords)
{
    FakeKeyInjector keys;
    KeyPoster poster(keys, 0);
    poster.paste(KeyPoster::PasteChord::ctrlV);
    poster.paste(KeyPoster::PasteChord::ctrlShiftV);
    poster.paste(KeyPoster::PasteChord::shiftInsert);
    EXPECT_THAT(keys.script(), ElementsAre("Ctrl+v", "Ctrl+Shift+v", "Shift+Insert"));
}

// The engine is built with no pause and chunks of 20. The abbreviation is deleted with one
// BackSpace per character, the text and trailing text go out together, and Left is pressed caret
// offset + trailing length times: 3 + 1 = 4 in both cases that move.
TEST(KeyEventsEngineTest, ExpandScripts)
{
    struct Case {
        ExpansionRequest request;
        std::vector<std::string> script;
    };
    const std::vector<Case> cases{
        // Delete the abbreviation, type the text and the trailing space,
        // then put the caret before "sig" + space.
        {{";sig", "Best, Ann", " ", std::nullopt, 3, std::nullopt},
         {"BackSpace", "BackSpace", "BackSpace", "BackSpace", "text:Best, Ann ", "Left", "Left", "Left", "Left"}},
        {{";x", "", "", std::nullopt, 0, std::nullopt}, {"BackSpace", "BackSpace"}},
        {{"", "", "", std::nullopt, 0, std::nullopt}, {}},
        // An emoji typed as the abbreviation is one Delete.
        {{"\U0001F44D", "thumbs up", "", std::nullopt, 0, std::nullopt}, {"BackSpace", "text:thumbs up"}},
        {{"x", "abc", ".", std::nullopt, 3, std::nullopt}, {"BackSpace", "text:abc.", "Left", "Left", "Left", "Left"}},
    };
    for (const auto& c : cases) {
        FakeKeyInjector keys;
        core::ManualClock clock;
        // The third argument is the pause, the fourth the chunk size.
        KeyEventsEngine engine(keys, clock, 0, 20);
        EXPECT_TRUE(run(engine, c.request).succeeded());
        EXPECT_EQ(keys.script(), c.script) << c.request.text;
    }
}

// 45 characters in chunks of 20 give 20, 20 and 5.
TEST(KeyEventsEngineTest, LongTextGoesOutInChunksOfTwenty)
{
    FakeKeyInjector keys;
    core::ManualClock clock;
    KeyEventsEngine engine(keys, clock, 1000, 20);
    const std::string text(45, 'a');
    run(engine, {"", text, "", std::nullopt, 0, std::nullopt});
    EXPECT_THAT(keys.script(),
                ElementsAre("text:" + std::string(20, 'a'), "text:" + std::string(20, 'a'), "text:aaaaa"));
}

// With a failing injector, text to type turns into a failure. With no text, the run succeeds even
// though the BackSpaces were not posted either.
TEST(KeyEventsEngineTest, NothingPostedIsAFailureOnlyWhenThereWasTextToType)
{
    FakeKeyInjector keys;
    keys.failing = true;
    core::ManualClock clock;
    KeyEventsEngine engine(keys, clock, 0, 20);
    EXPECT_EQ(run(engine, {"ab", "x", "", std::nullopt, 0, std::nullopt}),
              ExpansionOutcome::failed("could not create key events"));
    EXPECT_TRUE(run(engine, {"ab", "", "", std::nullopt, 0, std::nullopt}).succeeded());
}

// The user clicks into another window while a long text goes in: what was
// not typed yet is left out (also the caret keys), and the outcome says so.
TEST(KeyEventsEngineTest, FocusMovingMidwayLeavesTheRestOutAndSaysSo)
{
    // movesAfter is the count of posted events after which the fake's focus leaves the expected
    // window; 0 means it is wrong before any key.
    struct Case {
        std::size_t movesAfter; // pairs posted before focus moves
        std::vector<std::string> script;
        std::string reason;
    };
    const std::string text(50, 'a');
    // 50 characters give chunks of 20, 20 and 10. With focus moving after three events, the last
    // chunk and both Left presses are left out.
    for (const auto& c : {Case{3,
                               {"BackSpace", "text:" + std::string(20, 'a'), "text:" + std::string(20, 'a')},
                               "keyboard focus moved to another window; the rest was left out"},
                          Case{0, {}, "keyboard focus moved to another window; nothing was typed"}}) {
        FakeKeyInjector keys;
        keys.focus = keys.expectedFocus = 7;
        if (c.movesAfter == 0) {
            keys.focus = 8;
        }
        // The callback runs with the new event already in events, so the size equals the number
        // posted so far.
        keys.onPost = [&](const FakeKeyInjector::Event&) {
            if (keys.events.size() == c.movesAfter) {
                keys.focus = 8;
            }
        };
        core::ManualClock clock;
        KeyEventsEngine engine(keys, clock, 0, 20);
        EXPECT_EQ(run(engine, {"x", text, "", std::nullopt, 2, std::nullopt}), ExpansionOutcome::failed(c.reason));
        EXPECT_EQ(keys.script(), c.script);
    }
}

// A window that cannot show it read our keys, and more characters missing
// from the layout than spare keys: typing would scramble them, so the text
// is left to another engine with nothing typed.
TEST(KeyEventsEngineTest, TextThatCannotBeTypedExactlyIsLeftToTheNextEngine)
{
    // When the fake cannot type exactly, the engine refuses before posting anything, so the router
    // can try another engine.
    FakeKeyInjector keys;
    keys.typesExactly = false;
    core::ManualClock clock;
    KeyEventsEngine engine(keys, clock, 0, 20);
    const auto outcome = run(engine, {";x", "\u65e5\u672c\u8a9e", "", std::nullopt, 0, std::nullopt});
    EXPECT_EQ(outcome.kind(), ExpansionOutcome::Kind::unsupported);
    EXPECT_TRUE(keys.events.empty());
}

// Chunks of 2. The inserted "Hi \U0001F600 " is five characters, so 2 Rights undo the caret
// offset, 5 BackSpaces remove it, and ";sig" is typed back as ";s" and "ig".
TEST(KeyEventsEngineTest, UndoScript)
{
    FakeKeyInjector keys;
    core::ManualClock clock;
    KeyEventsEngine engine(keys, clock, 0, 2);
    std::optional<ExpansionOutcome> outcome;
    engine.undo(UndoRecord{"KeyEvents", ";sig", "Hi \U0001F600 ", 2, std::nullopt, {}},
                [&](ExpansionOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome && outcome->succeeded());
    // To the end of the inserted text, one Delete per character, the
    // abbreviation back in chunks.
    std::vector<std::string> expected{"Right", "Right"};
    const auto deletes = repeated("BackSpace", 5);
    expected.insert(expected.end(), deletes.begin(), deletes.end());
    expected.insert(expected.end(), {"text:;s", "text:ig"});
    EXPECT_THAT(keys.script(), ElementsAreArray(expected));
}

// Lookup by name accepts different case, spaces and short aliases, and maps "backspace" to
// deleteKey. Names outside the list, including "f16" and the empty string, give nullopt.
TEST(NamedKeyTest, NamesAndAliases)
{
    const std::vector<std::pair<std::string, std::optional<NamedKey>>> cases{
        {"Page Down", NamedKey::pageDown},
        {"PGDN", NamedKey::pageDown},
        {"pagedown", NamedKey::pageDown},
        {"F12", NamedKey::f12},
        {"f5", NamedKey::f5},
        {"forwardDelete", NamedKey::forwardDelete},
        {"fwd delete", NamedKey::forwardDelete},
        {"Esc", NamedKey::escape},
        {"backspace", NamedKey::deleteKey},
        {"CR", NamedKey::returnKey},
        {"Space Bar", NamedKey::space},
        {"enter", NamedKey::enter},
        {"banana", std::nullopt},
        {"", std::nullopt},
        {"f16", std::nullopt},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(namedKey(name), key) << name;
    }
    // word gives the display name, with spaces and capitals.
    EXPECT_EQ(word(NamedKey::forwardDelete), "Forward Delete");
    EXPECT_EQ(word(NamedKey::pageUp), "Page Up");
    EXPECT_EQ(word(NamedKey::f12), "F12");
    EXPECT_EQ(word(NamedKey::tab), "Tab");
    EXPECT_EQ(allNamedKeys().front(), NamedKey::tab);
    EXPECT_EQ(allNamedKeys().back(), NamedKey::f15);
    // Every named key, from tab to f15, survives a round trip through its raw name.
    for (const auto key : allNamedKeys()) {
        EXPECT_EQ(namedKeyFromRaw(toRaw(key)), key);
    }
    EXPECT_EQ(keyCode(NamedKey::f15), 0xffccu);
    EXPECT_EQ(keyCode(NamedKey::returnKey), platform::keysym::returnKey);
}

// The router's static helpers post through any injector. Empty text and a zero left count post
// nothing, and "abc" with size 2 gives two chunks.
TEST(RouterKeyHelpersTest, PressTypeAndMoveLeft)
{
    FakeKeyInjector keys;
    ExpansionRouter::press(keys, NamedKey::tab, 0, 0);
    ExpansionRouter::type(keys, "", 0, 20);
    ExpansionRouter::type(keys, "abc", 0, 2);
    ExpansionRouter::moveLeft(keys, 0, 0);
    ExpansionRouter::moveLeft(keys, 2, 0);
    EXPECT_THAT(keys.script(), ElementsAre("Tab", "text:ab", "text:c", "Left", "Left"));
}

// The typing-ahead listener reports what the user typed during the burst; nullopt means a key that
// acts was pressed. The abbreviation and anything typed ahead are deleted together, and what was
// typed ahead is typed again after the text.
TEST(KeyEventsEngineTest, KeysTypedAheadAreTakenOutAndTypedAgainAfterTheText)
{
    struct Case {
        const char* name;
        std::optional<std::string> ahead;
        ExpansionRequest request;
        std::vector<std::string> script;
        // What undo takes back out and puts back.
        std::string undoTyped;
        std::string undoInserted;
    };
    const std::vector<Case> cases{
        {"nothing ahead",
         "",
         {";s", "Best", "", std::nullopt, 1, std::nullopt},
         {"mark", "BackSpace", "BackSpace", "text:Best", "Left"},
         ";s",
         "Best"},
        // The caret stays after what was typed ahead, whatever the snippet
        // asks: the user's next keys follow it.
        {"two keys ahead",
         "x\u00e9",
         {";s", "Best", "", std::nullopt, 1, std::nullopt},
         {"mark", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
          "text:Best"
          "x\u00e9"},
         ";s"
         "x\u00e9",
         "Best"
         "x\u00e9"},
        {"a key that acts was pressed",
         std::nullopt,
         {";s", "Best", "", std::nullopt, 0, std::nullopt},
         {"mark"},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeyInjector keys;
        core::ManualClock clock;
        ScriptedTypingAhead ahead;
        ahead.typed = c.ahead;
        std::map<Strategy, std::unique_ptr<ExpansionEngine>> engines;
        // The engine is given the listener by pointer, and it is asked once per burst.
        engines[Strategy::keyEvents] = std::make_unique<KeyEventsEngine>(keys, clock, 0, 20, &ahead);
        ExpansionRouter router(std::move(engines), clock);
        std::optional<ExpansionResult> result;
        // A default policy is used: with only the key events engine, the order does not matter.
        router.expand(c.request, InjectionPolicy{}, [&](ExpansionResult r) { result = std::move(r); });
        ASSERT_TRUE(result);
        EXPECT_EQ(keys.script(), c.script);
        // The listener is asked with the burst's mark, before any key.
        EXPECT_EQ(ahead.marks, std::vector<std::uint32_t>{1});
        EXPECT_EQ(keys.bursts, 1) << "one burst";
        if (!c.ahead) {
            EXPECT_EQ(result->outcome.kind(), ExpansionOutcome::Kind::failed);
            EXPECT_FALSE(result->undo);
            continue;
        }
        ASSERT_TRUE(result->succeeded());
        ASSERT_TRUE(result->undo);
        // The undo record covers what was typed ahead, on both the typed and the inserted side.
        EXPECT_EQ(result->undo->typedText, c.undoTyped);
        EXPECT_EQ(result->undo->inserted, c.undoInserted);
    }
}
