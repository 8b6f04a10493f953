// SPDX-License-Identifier: GPL-3.0-or-later
// The listener thread's key handling, over tables of key events.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/expansion/KeystrokeTap.h"
#include "platform/fake/FakeKeyTap.h"

using namespace typlark;
using platform::KeyDecision;
using platform::KeyEvent;
using platform::Modifier;

namespace {

// Logs every call; completes a match when fed "!" (swallowing) or "~"
// (keeping the key), and leaves a near miss when fed "?".
class RecordingMatcher final : public matcher::Matcher {
public:
    explicit RecordingMatcher(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    using Matcher::feed;
    std::optional<matcher::Match> feed(std::string_view character, bool isRepeat) override
    {
        m_log.push_back("feed " + std::string(character) + (isRepeat ? " (repeat)" : ""));
        m_miss.reset();
        if (character == "!" || character == "~") {
            matcher::Match match;
            match.typed = "sig";
            match.charactersToDelete = 3;
            match.delimiter = std::string(character);
            match.swallowsKey = character == "!";
            return match;
        }
        if (character == "?") {
            m_miss = matcher::NearMiss{core::Uuid(), "sig", "?"};
        }
        return std::nullopt;
    }
    void backspace() override { m_log.push_back("backspace"); }
    void reset() override { m_log.push_back("reset"); }
    std::optional<matcher::NearMiss> nearMiss() const override { return m_miss; }

private:
    std::vector<std::string>& m_log;
    std::optional<matcher::NearMiss> m_miss;
};

KeyEvent text(std::string t, platform::Modifiers modifiers = 0)
{
    KeyEvent event;
    event.keysym = t.size() == 1 ? static_cast<unsigned char>(t[0]) : 0x1000000;
    event.text = std::move(t);
    event.modifiers = modifiers;
    event.held = true;
    return event;
}

KeyEvent key(platform::KeySym keysym, platform::Modifiers modifiers = 0)
{
    KeyEvent event;
    event.keysym = keysym;
    event.modifiers = modifiers;
    event.held = true;
    return event;
}

KeyEvent ctrlZ(std::uint64_t nanos, platform::Modifiers extra = 0)
{
    auto event = key(platform::keysym::z, platform::bits(Modifier::control) | extra);
    event.text = "\x1a";
    event.nanos = nanos;
    return event;
}

struct Fixture {
    std::vector<std::string> log;
    std::uint64_t now = 1'000'000'000;
    app::KeystrokeTap tap{nullptr, [this] { return now; }};
    std::vector<std::string> events;

    Fixture()
    {
        tap.setMatcher(std::make_unique<RecordingMatcher>(log));
        tap.onMatch = [this](matcher::Match match, std::uint64_t, std::uint64_t) {
            events.push_back("match " + std::to_string(match.charactersToDelete)
                             + (match.swallowsKey ? " swallow" : " keep"));
        };
        tap.onNearMiss = [this](matcher::NearMiss miss) { events.push_back("near miss " + miss.key); };
        tap.onPhrase = [this](std::string phrase) { events.push_back("phrase " + phrase); };
        tap.onUndo = [this] { events.push_back("undo"); };
    }
};

} // namespace

struct KeyCase {
    const char* name;
    KeyEvent event;
    std::vector<std::string> matcherCalls;
};

class KeyHandlingTest : public ::testing::TestWithParam<KeyCase> { };

TEST_P(KeyHandlingTest, FeedsResetsOrBackspacesAndPasses)
{
    Fixture f;
    const auto& c = GetParam();
    EXPECT_EQ(f.tap.handle(c.event), KeyDecision::pass);
    EXPECT_EQ(f.log, c.matcherCalls);
    EXPECT_TRUE(f.events.empty());
}

namespace {
KeyEvent repeated(KeyEvent event)
{
    event.isRepeat = true;
    return event;
}
KeyEvent ours(KeyEvent event)
{
    event.isOurs = true;
    return event;
}
const platform::Modifiers ctrl = platform::bits(Modifier::control);
const platform::Modifiers super = platform::bits(Modifier::super);
const platform::Modifiers alt = platform::bits(Modifier::alt);
const platform::Modifiers shift = platform::bits(Modifier::shift);
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyHandlingTest,
    ::testing::Values(
        KeyCase{"letter", text("a"), {"feed a"}}, KeyCase{"repeat", repeated(text("a")), {"feed a (repeat)"}},
        KeyCase{"shifted", text("A", shift), {"feed A"}}, KeyCase{"alt_letter", text("å", alt), {"feed å"}},
        KeyCase{"two_characters", text("´x"), {"feed ´", "feed x"}}, KeyCase{"ours", ours(text("a")), {}},
        KeyCase{"shift_alone", key(0xffe1, shift), {}}, KeyCase{"control_alone", key(0xffe3), {}},
        KeyCase{"altgr_alone", key(0xfe03), {}}, KeyCase{"ctrl_chord", text("c", ctrl), {"reset"}},
        KeyCase{"super_chord", text("x", super), {"reset"}},
        KeyCase{"ctrl_alt_chord", text("x", ctrl | alt), {"reset"}},
        KeyCase{"backspace", key(platform::keysym::backSpace), {"backspace"}},
        KeyCase{"escape", key(platform::keysym::escape), {"reset"}},
        KeyCase{"left", key(platform::keysym::left), {"reset"}},
        KeyCase{"page_down", key(platform::keysym::pageDown), {"reset"}},
        KeyCase{"forward_delete", key(platform::keysym::deleteKey), {"reset"}},
        KeyCase{"keypad_home", key(0xff95), {"reset"}}, KeyCase{"no_text", key(platform::keysym::f1), {"reset"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeystrokeTapTest, ComposingFeedsNothingButClosesTheUndoWindow)
{
    Fixture f;
    f.tap.setIMEActive(true);
    EXPECT_EQ(f.log, (std::vector<std::string>{"reset"}));
    f.tap.setIMEActive(true); // the same value again changes nothing
    EXPECT_EQ(f.log.size(), 1u);
    f.tap.setCapturing(true, 1);
    f.tap.armUndo(3);
    for (const auto& event : {text("a"), key(platform::keysym::backSpace), text(".")}) {
        EXPECT_EQ(f.tap.handle(event), KeyDecision::pass);
    }
    EXPECT_EQ(f.log.size(), 1u);
    EXPECT_TRUE(f.events.empty());
    EXPECT_FALSE(f.tap.undoArmed(f.now));
    f.tap.setIMEActive(false);
    EXPECT_EQ(f.log.back(), "reset");
}

TEST(KeystrokeTapTest, UndoInsideTheWindowIsSwallowedOnce)
{
    Fixture f;
    f.tap.armUndo(3);
    EXPECT_TRUE(f.tap.handle(ours(text("x"))) == KeyDecision::pass);
    EXPECT_TRUE(f.tap.undoArmed(f.now)) << "our own keys leave the window open";
    EXPECT_EQ(f.tap.handle(ctrlZ(f.now + 1)), KeyDecision::swallow);
    EXPECT_EQ(f.events, (std::vector<std::string>{"undo"}));
    EXPECT_EQ(f.tap.handle(ctrlZ(f.now + 2)), KeyDecision::pass) << "the second Ctrl+Z is the application's";
    EXPECT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.log, (std::vector<std::string>{"reset", "reset"}));
}

TEST(KeystrokeTapTest, UndoOutsideTheWindowOrWithOtherModifiersPasses)
{
    struct Case {
        const char* name;
        double seconds;
        KeyEvent event;
    };
    const std::uint64_t start = 1'000'000'000;
    const Case cases[] = {
        {"no window", 0, ctrlZ(start + 1)},
        {"after the window", 3, ctrlZ(start + 3'000'000'001ULL)},
        {"ctrl shift z", 3, ctrlZ(start + 1, shift)},
        {"ctrl alt z", 3, ctrlZ(start + 1, alt)},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.tap.armUndo(c.seconds);
        EXPECT_EQ(f.tap.handle(c.event), KeyDecision::pass) << c.name;
        EXPECT_TRUE(f.events.empty()) << c.name;
        EXPECT_EQ(f.log, (std::vector<std::string>{"reset"})) << c.name;
        EXPECT_FALSE(f.tap.undoArmed(start)) << c.name << ": the window is closed";
    }
}

TEST(KeystrokeTapTest, AnyKeyClosesTheUndoWindow)
{
    for (const auto& event : {text("a"), key(platform::keysym::left), text("c", ctrl)}) {
        Fixture f;
        f.tap.armUndo(3);
        f.tap.handle(event);
        EXPECT_FALSE(f.tap.undoArmed(f.now));
    }
}

// The Control key goes down before the Z of Ctrl+Z: it must not close the
// window the Z is meant for.
TEST(KeystrokeTapTest, ModifierKeysAloneLeaveTheUndoWindowOpen)
{
    Fixture f;
    f.tap.armUndo(3);
    f.tap.handle(key(0xffe3));
    EXPECT_TRUE(f.tap.undoArmed(f.now));
    EXPECT_EQ(f.tap.handle(ctrlZ(f.now + 1)), KeyDecision::swallow);
    EXPECT_EQ(f.events, (std::vector<std::string>{"undo"}));
}

// Infinite, NaN or huge seconds must neither crash nor wrap the clock.
TEST(KeystrokeTapTest, UndoSecondsAreClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(app::KeystrokeTap::undoNanos(nan), 0u);
    EXPECT_EQ(app::KeystrokeTap::undoNanos(-inf), 0u);
    EXPECT_EQ(app::KeystrokeTap::undoNanos(-2), 0u);
    EXPECT_EQ(app::KeystrokeTap::undoNanos(2.5), 2'500'000'000u);
    const auto day = app::KeystrokeTap::undoNanos(app::KeystrokeTap::maxUndoSeconds);
    EXPECT_EQ(app::KeystrokeTap::undoNanos(inf), day);
    EXPECT_EQ(app::KeystrokeTap::undoNanos(1e300), day);

    Fixture f;
    f.now = std::numeric_limits<std::uint64_t>::max() / 2;
    f.tap.armUndo(inf);
    EXPECT_TRUE(f.tap.undoArmed(f.now + 1));
    f.tap.armUndo(nan);
    EXPECT_FALSE(f.tap.undoArmed(f.now));
}

TEST(KeystrokeTapTest, TheKeyIsSwallowedOnlyWhenHeldAndTyplarkIsNotFrontmost)
{
    struct Case {
        const char* name;
        bool held;
        bool selfFrontmost;
        const char* key;
        KeyDecision decision;
        const char* reported;
    };
    const Case cases[] = {
        {"active", true, false, "!", KeyDecision::swallow, "match 3 swallow"},
        {"listen", false, false, "!", KeyDecision::pass, "match 4 keep"},
        {"typlark frontmost", true, true, "!", KeyDecision::pass, "match 4 keep"},
        {"rule keeps the key", true, false, "~", KeyDecision::pass, "match 3 keep"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.tap.setSelfIsFrontmost(c.selfFrontmost);
        auto event = text(c.key);
        event.held = c.held;
        EXPECT_EQ(f.tap.handle(event), c.decision) << c.name;
        EXPECT_EQ(f.events, (std::vector<std::string>{c.reported})) << c.name;
    }
}

TEST(KeystrokeTapTest, NearMissIsReportedOnlyWithoutAMatch)
{
    Fixture f;
    f.tap.handle(text("?"));
    EXPECT_EQ(f.events, (std::vector<std::string>{"near miss ?"}));
    f.events.clear();
    f.tap.handle(text("?!")); // both in one key: the match wins
    EXPECT_EQ(f.events, (std::vector<std::string>{"match 3 swallow"}));
}

TEST(KeystrokeTapTest, PhraseCapture)
{
    const auto typeAll = [](Fixture& f, std::string_view s) {
        for (const char c : s) {
            f.tap.handle(text(std::string(1, c)));
        }
    };
    {
        Fixture f; // reported without the end character, trimmed, at the minimum
        f.tap.setCapturing(true, 9);
        typeAll(f, "  two words .");
        EXPECT_EQ(f.events, (std::vector<std::string>{"phrase two words"}));
    }
    {
        Fixture f; // shorter than the minimum: dropped
        f.tap.setCapturing(true, 10);
        typeAll(f, "two words.");
        EXPECT_TRUE(f.events.empty());
        EXPECT_EQ(f.tap.phrase(), "");
    }
    {
        Fixture f; // Backspace edits, a clearing key drops
        f.tap.setCapturing(true, 1);
        typeAll(f, "abc");
        f.tap.handle(key(platform::keysym::backSpace));
        EXPECT_EQ(f.tap.phrase(), "ab");
        f.tap.handle(key(platform::keysym::escape));
        EXPECT_EQ(f.tap.phrase(), "");
    }
    {
        Fixture f; // the 401st character drops the phrase, itself included
        f.tap.setCapturing(true, 1);
        typeAll(f, std::string(400, 'a'));
        EXPECT_EQ(f.tap.phrase().size(), 400u);
        typeAll(f, "b");
        EXPECT_EQ(f.tap.phrase(), "");
    }
    {
        Fixture f; // an end character that also fires a trigger: phrase first
        f.tap.setCapturing(true, 1);
        f.tap.setMatcher(nullptr);
        typeAll(f, "hello!");
        EXPECT_EQ(f.events, (std::vector<std::string>{"phrase hello"}));
    }
    {
        Fixture f; // after a drop, nothing until the phrase ends; a start is told once
        int starts = 0;
        f.tap.onPhraseStarted = [&] { ++starts; };
        f.tap.setCapturing(true, 1);
        typeAll(f, "  one. ");
        EXPECT_EQ(starts, 1);
        f.tap.dropPhrase(); // only white space collected: nothing to skip
        typeAll(f, "half");
        f.tap.dropPhrase();
        typeAll(f, " and half. whole one.");
        EXPECT_EQ(f.events, (std::vector<std::string>{"phrase one", "phrase whole one"}));
        EXPECT_EQ(starts, 3);
    }
    {
        Fixture f; // turning capture off empties the phrase
        f.tap.setCapturing(true, 1);
        typeAll(f, "abc");
        f.tap.setCapturing(false, 1);
        f.tap.setCapturing(true, 1);
        EXPECT_EQ(f.tap.phrase(), "");
    }
}

// What is typed into a password field or on the lock screen never reaches
// phrase capture, and what was captured before is forgotten.
TEST(KeystrokeTapTest, SecureFocusKeepsTypingOutOfPhraseCapture)
{
    Fixture f;
    f.tap.setCapturing(true, 1);
    for (const char c : std::string("user")) {
        f.tap.handle(text(std::string(1, c)));
    }
    f.tap.setSecureFocus(true);
    EXPECT_EQ(f.tap.phrase(), "");
    for (const char c : std::string("hunter2.")) {
        f.tap.handle(text(std::string(1, c)));
    }
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.tap.phrase(), "");
    f.tap.setSecureFocus(false);
    f.tap.handle(text("o"));
    f.tap.handle(text("k"));
    f.tap.handle(text("."));
    EXPECT_EQ(f.events, (std::vector<std::string>{"phrase ok"}));
}

TEST(KeystrokeTapTest, TheListenerHoldsCtrlZOnlyWhileUndoIsArmed)
{
    platform::FakeKeyTap listener;
    std::uint64_t now = 5;
    app::KeystrokeTap tap(&listener, [&] { return now; });
    tap.start();
    EXPECT_FALSE(listener.undoHeld);
    tap.armUndo(3);
    EXPECT_TRUE(listener.undoHeld);
    listener.key(text("a"));
    EXPECT_FALSE(listener.undoHeld);
    tap.armUndo(3);
    tap.disarmUndo();
    EXPECT_FALSE(listener.undoHeld);
}

TEST(KeystrokeTapTest, KeysTypedAfterAMatchAreKeptForItsExpansion)
{
    auto returnKey = key(platform::keysym::returnKey);
    returnKey.text = "\r";
    auto tab = key(platform::keysym::tab);
    tab.text = "\t";
    struct Case {
        const char* name;
        std::vector<KeyEvent> after;
        std::optional<std::string> ahead;
    };
    const std::vector<Case> cases{
        {"nothing typed", {}, ""},
        {"letters", {text("a"), text("\u00e9")}, "a\u00e9"},
        {"a modifier alone types nothing", {text("a"), key(0xffe1), text("B")}, "aB"},
        // Keys that act cannot be taken out and typed again.
        {"Return", {text("a"), returnKey}, std::nullopt},
        {"Tab", {tab}, std::nullopt},
        {"BackSpace", {key(platform::keysym::backSpace)}, std::nullopt},
        {"an arrow", {key(platform::keysym::left)}, std::nullopt},
        {"a chord", {text("c", platform::bits(Modifier::control))}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.tap.handle(text("x"));
        EXPECT_EQ(f.tap.typedAhead(0), "") << "no match yet";
        f.tap.handle(text("!"));
        for (const auto& event : c.after) {
            f.tap.handle(event);
        }
        EXPECT_EQ(f.tap.typedAhead(0), c.ahead);
        f.tap.closeTypingAhead();
        f.tap.handle(text("z"));
        EXPECT_EQ(f.tap.typedAhead(0), "") << "the expansion is over";
    }
}

TEST(KeystrokeTapTest, TypedAheadWaitsForTheListenerToSeeTheMark)
{
    platform::FakeKeyTap listener;
    std::vector<std::string> log;
    app::KeystrokeTap tap(&listener);
    tap.setMatcher(std::make_unique<RecordingMatcher>(log));
    tap.start();
    listener.key(text("!"));
    listener.key(text("a"));
    EXPECT_EQ(tap.typedAhead(7), "a");
    EXPECT_EQ(listener.marksAsked, std::vector<std::uint32_t>{7});
    // Keys before the mark may still be on their way: nothing is certain.
    listener.catchesUp = false;
    EXPECT_EQ(tap.typedAhead(8), std::nullopt);
    EXPECT_EQ(tap.typedAhead(0), "a") << "no mark: as far as the listener has seen";
}

// A match holds the user's keyboards from the key that fired it, whether or
// not the key is swallowed; other keys hold nothing.
TEST(KeystrokeTapTest, AMatchHoldsTheKeyboardUntilLetGo)
{
    platform::FakeKeyTap listener;
    std::vector<std::string> log;
    app::KeystrokeTap tap(&listener);
    tap.setMatcher(std::make_unique<RecordingMatcher>(log));
    tap.start();
    listener.key(text("a"));
    listener.key(key(platform::keysym::backSpace));
    EXPECT_TRUE(listener.holds.empty());
    listener.key(text("!"));
    EXPECT_EQ(listener.holds, std::vector<std::string>{"hold"});
    tap.releaseKeyboard(3);
    listener.key(text("~"));
    EXPECT_EQ(listener.holds, (std::vector<std::string>{"hold", "release after 3", "hold"}));
}
